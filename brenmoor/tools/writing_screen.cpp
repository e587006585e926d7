/*
 * Connects a drawing pad, its tool buttons and the stored sketch through one DrawingState,
 * notifier_. Buttons change that state, and updateTools() reads it back to set which buttons are
 * enabled or marked active. The constructor builds the tools, attaches the listeners, applies the
 * theme and then starts load(). The destructor stores the sketch, but only if load() got far
 * enough to set loaded_.
 */
#include "brenmoor/tools/writing_screen.h"

#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/tools/notes.h"
#include "brenmoor/tools/sketch_json.h"
#include "platform/ui/toast.h"

namespace brenmoor {

namespace {

void _iconButton(Gtk::Button& b, const char* icon, const char* tooltip) {
  b.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  b.set_relief(Gtk::RELIEF_NONE);
  b.set_tooltip_text(tooltip);
}

}  // namespace

WritingScreen::WritingScreen(Storage& storage) : storage_(storage) {
  _iconButton(undo_, "edit-undo-symbolic", "Undo");
  _iconButton(redo_, "edit-redo-symbolic", "Redo");
  _iconButton(clear_, "edit-clear-all-symbolic", "Clear");
  _iconButton(save_, "document-save-symbolic", "Save to Documents");
  undo_.signal_clicked().connect([this] { notifier_.undo(); });
  redo_.signal_clicked().connect([this] { notifier_.redo(); });
  clear_.signal_clicked().connect([this] { notifier_.clear(); });
  save_.signal_clicked().connect([this] { platform::detach(saveToDocuments(), "saving the notes picture"); });
  for (Gtk::Button* b : {&undo_, &redo_, &clear_, &save_}) page_.actions().pack_start(*b, Gtk::PACK_SHRINK);

  const std::uint32_t fills[3] = {themeColour(), kRed, kGreen};
  for (int i = 0; i < 3; ++i) {
    // Reads the fill at the press, not from fills, because applyTheme() may have recoloured the
    // first button. The width is set as well, since the eraser leaves it at 10.
    colours_[i] = std::make_unique<ColorButton>(fills[i], std::nullopt, [this, i] {
      notifier_.setColor(colours_[i]->fill());
      notifier_.setStrokeWidth(kPenWidth);
      updateTools();
    });
    toolbar_.pack_start(*colours_[i], Gtk::PACK_SHRINK);
  }
  eraser_ = std::make_unique<ColorButton>(
      0x00000000, themeColour(),
      [this] {
        notifier_.setErasing();
        notifier_.setStrokeWidth(kEraserWidth);
        updateTools();
      },
      "edit-clear-symbolic");
  toolbar_.pack_start(*eraser_, Gtk::PACK_SHRINK);
  toolbar_.set_border_width(8);

  body_.set_margin_start(5);
  body_.set_margin_end(5);
  body_.pack_start(pad_, Gtk::PACK_EXPAND_WIDGET);
  body_.pack_start(toolbar_, Gtk::PACK_SHRINK);
  page_.body().pack_start(body_, Gtk::PACK_EXPAND_WIDGET);

  // The listeners come after the buttons exist, because updateTools() and applyTheme() dereference
  // all of them.
  changeListener_ = notifier_.changed.addListener([this] { updateTools(); });
  if (storage_.themeNotifier) themeListener_ = storage_.themeNotifier->addListener([this] { applyTheme(); });
  applyTheme();
  page_.root().show_all();
  platform::detach(load(), "loading the notes sketch");
}

WritingScreen::~WritingScreen() {
  // Keeps a load or picture save that finishes later from touching the destroyed screen.
  alive_.end();
  // Before the stored sketch has been read, the pad holds nothing of it: storing then would lose it.
  if (!loaded_) return;
  // The sketch is turned into text before the detached write begins, so that text does not depend
  // on notifier_ living on.
  platform::detach(storage_.userDatabase().saveSketch(sketchToJson(notifier_.sketch())), "storing the notes sketch");
}

// Counts as dark when there is no theme notifier.
bool WritingScreen::light() const {
  return storage_.themeNotifier && storage_.themeNotifier->value() == AppTheme::light;
}

void WritingScreen::setUpPen() {
  notifier_.setStrokeWidth(kPenWidth);
  notifier_.setColor(themeColour());
}

// What a rebuild does: the pen, the backgrounds and the theme's selectors follow the theme; the
// strokes stay.
void WritingScreen::applyTheme() {
  const bool isLight = light();
  setUpPen();
  pad_.setBackground(platform::ui::Rgba::fromArgb(isLight ? 0xFFFFFFFF : 0xFF000000));
  // The first button must take the new colour before updateTools() compares it with the pen. On a
  // change to light both become 0xFF000000 and the button is marked; with its old white fill no
  // colour would be.
  colours_[0]->setColours(themeColour(), std::nullopt);
  eraser_->setColours(0x00000000, themeColour());
  for (auto& c : colours_) c->setLight(isLight);
  eraser_->setLight(isLight);
  updateTools();
}

// While erasing no colour is marked, even though the pen may still hold one of the fills.
void WritingScreen::updateTools() {
  undo_.set_sensitive(notifier_.canUndo());
  redo_.set_sensitive(notifier_.canRedo());
  for (auto& c : colours_) c->setActive(!notifier_.erasing() && notifier_.color() == c->fill());
  eraser_->setActive(notifier_.erasing());
}

platform::Task<void> WritingScreen::load() {
  auto alive = alive_.watch();
  auto reading = storage_.userDatabase().getSketch();
  const std::string json = co_await reading;
  // The screen may have gone during the read, so no member is touched before this check.
  if (!alive) co_return;
  if (!json.empty()) {
    try {
      notifier_.setSketch(sketchFromJson(json));
    } catch (const std::exception&) {
      platform::log::exception("the stored notes sketch cannot be read", std::current_exception(), true);
    }
  }
  loaded_ = true;
}

platform::Task<void> WritingScreen::saveToDocuments() {
  auto alive = alive_.watch();
  // Drawn at the pad's present size and before any wait, so the picture shows the drawing as it
  // was at the press. An empty result is logged and nothing is written.
  auto png = notifier_.renderPng(pad_.get_allocated_width(), pad_.get_allocated_height());
  if (png.empty()) {
    platform::log::warning("the notes picture could not be made");
    co_return;
  }
  auto writing = writeNotesPicture(storage_.dataDir, std::move(png), storage_.clock());
  const std::string time = co_await writing;
  // The file is written even if the screen has closed meanwhile; only the count and the toast are
  // dropped.
  if (!alive) co_return;
  ++savesDone_;
  platform::ui::showToast(page_.root(), "Saved to Documents as " + notesFileName(time));
}

}  // namespace brenmoor

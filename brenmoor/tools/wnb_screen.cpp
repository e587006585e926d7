/*
 * Builds the page once in the constructor, then keeps its widgets in step with a WnbEditor that
 * holds the sheet on show. Input handlers write into the editor, and build() is the way back: it
 * shows what is already known, starts a read of the stored sheets and shows the result when it
 * returns. makeContent() loads the editor and the selector, then refresh() copies the editor into
 * the fields, labels and chart. save() waits for its database write before it rebuilds; the other
 * writes are detached.
 */
#include "brenmoor/tools/wnb_screen.h"

#include <glibmm/main.h>
#include <gtkmm/separator.h>

#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/tools/tool_read.h"
#include "platform/text/number_text.h"
#include "platform/ui/palette.h"

namespace brenmoor {

using platform::text::doubleToText;
using platform::text::toFixed;

namespace {

constexpr int kBoundWidth = 100;
// Same order as places and bounds_ in the constructor and as the WnbBound value each index is cast
// to; change them together.
constexpr const char* kBoundCaptions[] = {"Arm Max.", "Arm Min.", "Weight Max.", "Weight Min."};

// Rounds each channel from 0..1 to a byte and packs them with alpha on top, as WnbChartStyle
// expects: 0.5 gives 127.5 + 0.5 = 128, or 0x80, and 1.0 gives 255.5, cut to 255.
std::uint32_t _argb(const platform::ui::Rgba& c) {
  const auto byte = [](double v) { return static_cast<std::uint32_t>(v * 255.0 + 0.5) & 0xFF; };
  return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

Gtk::Label* _caption(const char* text) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(0);
  l->get_style_context()->add_class("brenmoor-secondary");
  return l;
}

// Equal text is left alone because set_text emits the changed signal and moves the cursor, which
// would disturb a user in the field when a read comes back.
void _setText(Gtk::Entry& e, const std::string& text) {
  if (e.get_text() != text) e.set_text(text);
}

}  // namespace

WnbScreen::WnbScreen(Storage& storage)
    : storage_(storage), selector_([this](const std::string& name) {
        // The setting is written before build(), since makeContent() passes the stored choice to
        // editor_.load().
        editor_.select(name);
        platform::detach(storage_.settings.setWnb(name), "storing the chosen sheet");
        build();
      }) {
  page_.actions().pack_start(selector_, Gtk::PACK_SHRINK);

  // Name.
  column_.set_border_width(10);
  column_.pack_start(*_caption("Name"), Gtk::PACK_SHRINK);
  name_.signal_changed().connect([this] {
    if (!refreshing_) editor_.setName(name_.get_text());
  });
  column_.pack_start(name_, Gtk::PACK_SHRINK);

  // The chart in a square with the range fields at its edges.
  chart_.set_margin_start(10);
  chart_.set_margin_end(10);
  chart_.set_margin_top(60);
  chart_.set_margin_bottom(60);
  chart_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  // The painter asks the editor for everything at paint time, so a repaint() is enough after a
  // change.
  chart_.setPainter([this](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
    paintWnbChart(cr->cobj(), editor_.geometry(w, h), editor_.current(), editor_.isInside(), editor_.corners(),
                  chartStyle());
  });
  chart_.signal_button_release_event().connect([this](GdkEventButton* e) {
    if (e->button != GDK_BUTTON_PRIMARY || !editor_.editing()) return false;
    // Uses the chart's present size, as the painter does, so the click is read on the scale that
    // is on the screen.
    editor_.tap(editor_.geometry(chart_.get_allocated_width(), chart_.get_allocated_height()), e->x, e->y);
    build();
    return true;
  });
  square_.add(chart_);
  const Gtk::Align places[4][2] = {{Gtk::ALIGN_END, Gtk::ALIGN_END},
                                   {Gtk::ALIGN_START, Gtk::ALIGN_END},
                                   {Gtk::ALIGN_CENTER, Gtk::ALIGN_START},
                                   {Gtk::ALIGN_CENTER, Gtk::ALIGN_END}};
  for (int i = 0; i < 4; ++i) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    box->pack_start(*_caption(kBoundCaptions[i]), Gtk::PACK_SHRINK);
    Gtk::Entry& entry = bounds_[i];
    entry.set_width_chars(6);
    entry.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
    box->pack_start(entry, Gtk::PACK_SHRINK);
    box->set_size_request(kBoundWidth, -1);
    box->set_halign(places[i][0]);
    box->set_valign(places[i][1]);
    const auto bound = static_cast<WnbBound>(i);
    // Typing reaches the editor without a rebuild, so it does not reformat a half-typed number.
    // Enter also rebuilds, which redraws the chart with the new range.
    entry.signal_changed().connect([this, bound, &entry] {
      if (!refreshing_) editor_.setBound(bound, entry.get_text().raw());
    });
    entry.signal_activate().connect([this, bound, &entry] {
      editor_.setBound(bound, entry.get_text().raw());
      build();
    });
    square_.add_overlay(*box);
  }
  // As tall as it is wide.
  square_.signal_size_allocate().connect([this](Gtk::Allocation& a) {
    // Stops once height equals width, and keeps one idle call pending at most. The request waits
    // for the idle call because asking for a new size during allocation is unreliable in GTK. At
    // 360 wide and 200 high it asks for a height of 360, and the next allocation at that size ends
    // the loop.
    if (a.get_width() == square_.get_height() || squareIdle_.connected()) return;
    squareIdle_ = Glib::signal_idle().connect([this] {
      square_.set_size_request(-1, square_.get_allocated_width());
      return false;
    });
  });
  column_.pack_start(square_, Gtk::PACK_SHRINK);
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  column_.pack_start(*divider, Gtk::PACK_SHRINK);

  // The lines: the description twice as wide as each other column.
  grid_.set_column_homogeneous(true);
  grid_.set_column_spacing(6);
  grid_.set_row_spacing(2);
  column_.pack_start(grid_, Gtk::PACK_SHRINK);

  edit_.signal_clicked().connect([this] { onEditOrSave(); });
  delete_.signalSwiped().connect([this] { onDelete(); });
  controls_.pack_start(delete_, Gtk::PACK_SHRINK);
  controls_.pack_start(edit_, Gtk::PACK_SHRINK);
  column_.pack_start(controls_, Gtk::PACK_SHRINK);

  page_.setScrollingBody(column_);
  // Must come before build(), which may hide the selector; show_all() afterwards would bring it
  // back.
  page_.root().show_all();
  build();
}

WnbScreen::~WnbScreen() {
  // Ends the liveness first, so a save that resumes later leaves the screen alone. The idle
  // callback holds this and has to be disconnected too.
  alive_.end();
  squareIdle_.disconnect();
}

// Without a theme notifier the dark palette is used. The grid takes the stronger text colour while
// editing.
WnbChartStyle WnbScreen::chartStyle() const {
  const bool light = storage_.themeNotifier && storage_.themeNotifier->value() == AppTheme::light;
  const auto& palette =
      platform::ui::Palette::of(light ? platform::ui::Brightness::Light : platform::ui::Brightness::Dark);
  WnbChartStyle style;
  style.text = _argb(palette.onSurface);
  style.grid = editor_.editing() ? _argb(palette.onSurface) : _argb(palette.secondaryText);
  return style;
}

// Shows the list of the last read at once, then again when the new read is back. A failed read
// empties list_, and the editor then keeps the sheet it has.
void WnbScreen::build() {
  makeContent();
  auto latest = alive_.next();
  reading_ = true;
  auto take = [this](std::optional<std::vector<Wnb>> list) {
    list_ = std::move(list);
    reading_ = false;
    ++readsDone_;
    makeContent();
  };
  platform::detach(readForScreen<Wnb>(storage_.userDatabase().getAllWnb(&Wnb::fromMap), latest, take,
                                      "reading the weight-and-balance sheets"),
                   "reading the weight-and-balance sheets");
}

void WnbScreen::makeContent() {
  if (list_) editor_.load(*list_, storage_.settings.getWnb());
  const bool selectable = list_ && !list_->empty();
  selector_.set_visible(selectable);
  if (selectable) {
    std::vector<std::string> names;
    for (const auto& w : *list_) names.push_back(w.name);
    selector_.setItems(names, editor_.selectedName().value_or(""));
  }
  refresh();
}

// Rebuilds the rows only when the number of items changes. The test for a child at 0, 0 makes the
// first call build the captions and totals even for a sheet with no items.
void WnbScreen::makeLines() {
  const std::size_t count = editor_.sheet().items.size();
  if (count == lines_.size() && grid_.get_child_at(0, 0) != nullptr) return;
  // Removal destroys the managed labels, while the entries belong to their Line and the total
  // labels to the screen. The lines are freed after they have left the grid.
  for (Gtk::Widget* child : grid_.get_children()) grid_.remove(*child);
  lines_.clear();
  const char* captions[] = {"Item", "Weight", "Arm", "Moment"};
  grid_.attach(*_caption(captions[0]), 0, 0, 2, 1);
  // The item caption spans columns 0 and 1, so caption c goes to column c + 1.
  for (int c = 1; c < 4; ++c) grid_.attach(*_caption(captions[c]), c + 1, 0, 1, 1);
  for (std::size_t i = 0; i < count; ++i) {
    auto line = std::make_unique<Line>();
    const int row = static_cast<int>(i) + 1;
    for (Gtk::Entry* e : {&line->description, &line->weight, &line->arm}) {
      e->set_width_chars(4);
      if (i > 0) e->set_has_frame(false);
    }
    line->weight.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
    line->arm.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
    line->moment.set_xalign(0);
    // The handlers keep a pointer into the Line. It stays valid as lines_ grows because each Line
    // has its own heap allocation.
    line->description.signal_changed().connect([this, i, e = &line->description] {
      if (!refreshing_) editor_.setDescription(i, e->get_text());
    });
    line->weight.signal_changed().connect([this, i, e = &line->weight] {
      if (!refreshing_) editor_.setWeight(i, e->get_text().raw());
    });
    line->arm.signal_changed().connect([this, i, e = &line->arm] {
      if (!refreshing_) editor_.setArm(i, e->get_text().raw());
    });
    grid_.attach(line->description, 0, row, 2, 1);
    grid_.attach(line->weight, 2, row, 1, 1);
    grid_.attach(line->arm, 3, row, 1, 1);
    grid_.attach(line->moment, 4, row, 1, 1);
    lines_.push_back(std::move(line));
  }
  // Captions take row 0 and the items rows 1 to count, so twenty items put the totals in row 21.
  const int totals = static_cast<int>(count) + 1;
  auto* total = Gtk::make_managed<Gtk::Label>("Total");
  total->set_xalign(0);
  grid_.attach(*total, 0, totals, 2, 1);
  for (Gtk::Label* l : {&totalWeight_, &totalArm_, &totalMoment_}) {
    l->set_xalign(0);
    if (l->get_parent()) l->get_parent()->remove(*l);
  }
  grid_.attach(totalWeight_, 2, totals, 1, 1);
  grid_.attach(totalArm_, 3, totals, 1, 1);
  grid_.attach(totalMoment_, 4, totals, 1, 1);
  grid_.show_all();
}

void WnbScreen::refresh() {
  // Setting text fires the changed handlers; the flag keeps them from writing the formatted text
  // back into the editor as if it had been typed.
  refreshing_ = true;
  const bool editing = editor_.editing();
  _setText(name_, editor_.sheet().name);
  for (int i = 0; i < 4; ++i) {
    _setText(bounds_[i], doubleToText(editor_.bound(static_cast<WnbBound>(i))));
  }
  // Comes before the loops below, which rely on one Line for each item.
  makeLines();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const WnbItem item = editor_.item(i);
    Line& line = *lines_[i];
    _setText(line.description, item.description);
    _setText(line.weight, doubleToText(item.weight));
    _setText(line.arm, doubleToText(item.arm));
    line.moment.set_text(toFixed(item.moment(), 1));
  }
  const WnbTotals totals = editor_.totals();
  totalWeight_.set_text(toFixed(totals.weight, 1));
  totalArm_.set_text(toFixed(totals.centre.arm, 1));
  totalMoment_.set_text(toFixed(totals.moment, 0));

  std::vector<Gtk::Entry*> fields{&name_};
  for (auto& b : bounds_) fields.push_back(&b);
  for (auto& l : lines_) {
    fields.push_back(&l->description);
    fields.push_back(&l->weight);
    fields.push_back(&l->arm);
  }
  for (Gtk::Entry* e : fields) {
    e->set_editable(editing);
    e->set_can_focus(editing);
  }
  edit_.set_label(editing ? "Save" : "Edit");
  chart_.repaint();
  refreshing_ = false;
}

// The first press makes the fields editable through build(); the next one saves. The button's
// label follows editing() in refresh().
void WnbScreen::onEditOrSave() {
  if (!editor_.editing()) {
    editor_.startEditing();
    build();
    return;
  }
  platform::detach(save(), "saving a weight-and-balance sheet");
}

platform::Task<void> WnbScreen::save() {
  auto alive = alive_.watch();
  // The sheet is copied before the wait, so the name stored as the choice is that of the sheet
  // written.
  const Wnb sheet = editor_.sheetToSave();
  auto adding = storage_.userDatabase().addWnb(sheet.toMap());
  co_await adding;
  // The screen may have been closed during the wait; from here on its members are used.
  if (!alive) co_return;
  platform::detach(storage_.settings.setWnb(sheet.name), "storing the saved sheet");
  editor_.saved();
  build();
}

void WnbScreen::onDelete() {
  // With no name from the editor there is no stored sheet to delete, but the choice is still
  // cleared and the page rebuilt.
  if (auto name = editor_.remove()) {
    platform::detach(storage_.userDatabase().deleteWnb(*name), "deleting a weight-and-balance sheet");
  }
  platform::detach(storage_.settings.setWnb(""), "clearing the chosen sheet");
  build();
}

}  // namespace brenmoor

/*
 * Shows the plate of the chosen airport with its choosers, and keeps them in step with the
 * settings and the shared storage. Each user action first stores its choice and then calls
 * build(), which starts a new read of the airports and plates. A finished read goes through
 * _makeContent(), which settles the current plate and starts loading it, to makePlateView(), which
 * brings the widgets up to date. Reads and loads run asynchronously, and each takes a ticket that
 * a newer one makes stale, so late results are dropped. Position and plate notices are listened to
 * from the first read that finds plates.
 */
#include "brenmoor/plates/plate_screen.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "brenmoor/core/constants.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/plates/plate_strip_widget.h"
#include "platform/log/log.h"
#include "platform/ui/fit_text.h"
#include "platform/ui/paint_area.h"

namespace brenmoor {

namespace {

constexpr const char* kShownIcon = "go-last-symbolic";    // the strip folds away to the right
constexpr const char* kHiddenIcon = "go-first-symbolic";  // and comes back from there
constexpr const char* kMoreIcon = "view-more-horizontal-symbolic";
constexpr double kMenuFontSize = 16;
constexpr double kMenuCorner = 6;

bool holds(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// One line of the plate menu: the name in a rounded box of its kind's colour, shrunk to fit; the
// chosen plate's box is outlined.
void paintPlateLine(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, const std::string& name, bool selected,
                    const platform::ui::Rgba& outline) {
  const auto fill = platform::ui::Rgba::fromArgb(_getPlateColor(name));
  // A corner radius above half the shorter side would make the arcs overlap, so a box 10 high gets
  // 5 instead of 6.
  const double r = std::min(kMenuCorner, std::min(w, h) / 2);
  // Without a new sub-path the first arc would be joined by a line to whatever point the context
  // was left at.
  cr->begin_new_sub_path();
  cr->arc(w - r, r, r, -std::numbers::pi / 2, 0);
  cr->arc(w - r, h - r, r, 0, std::numbers::pi / 2);
  cr->arc(r, h - r, r, std::numbers::pi / 2, std::numbers::pi);
  cr->arc(r, r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cr->close_path();
  cr->set_source_rgba(fill.r, fill.g, fill.b, fill.a);
  if (selected) {
    // Keeps the path after filling, since the outline is stroked along the same one.
    cr->fill_preserve();
    cr->set_source_rgba(outline.r, outline.g, outline.b, outline.a);
    cr->set_line_width(2);
    cr->stroke();
  } else {
    cr->fill();
  }
  platform::ui::FitTextStyle style;
  style.bold = false;
  style.maxSize = kMenuFontSize;
  style.colour = platform::ui::Rgba::fromArgb(0xFF000000);
  style.align = platform::ui::FitTextStyle::Align::Start;
  cr->save();
  // The name is set in by 8 at each side and 2 above and below, hence the 16 and 4 taken off the
  // size; the max() keeps a tiny box from giving a negative size.
  cr->translate(8, 2);
  platform::ui::paintFitText(cr, std::max(0.0, w - 16), std::max(0.0, h - 4), name, style);
  cr->restore();
}

}  // namespace

// The painter fetches a new scene from the storage at each paint, so the storage must outlive the
// screen. build() comes last because it fills the controls and decides which of them are visible;
// show_all() before it passes over those marked no-show-all.
PlateScreen::PlateScreen(Storage& storage)
    : storage_(storage),
      sources_(PlatesFuture::sourcesOf(storage)),
      painter_([&storage] { return plateSceneOf(storage); }),
      view_(
          [this](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
            if (showPlate_) painter_.paint(cr->cobj(), w, h);
          },
          kMinScale, kMaxScale) {
  add(view_);
  buildControls();
  paintListener_ = paintNotifier.addListener([this] { view_.repaint(); });
  flightListener_ = storage_.flightStatus.flightStateChange.addListener([this] { build(); });
  show_all();
  build();
}

// The tickets are ended first: the callbacks of reads and loads still under way hold a bare
// pointer to this screen, and a stale ticket makes them return before using it. The listeners,
// which hold the same pointer, are dropped next.
PlateScreen::~PlateScreen() {
  reads_.end();
  loads_.end();
  positionListener_.reset();
  plateListener_.reset();
  flightListener_.reset();
  paintListener_.reset();
}

const platform::ui::Palette& PlateScreen::palette() const {
  // Without a theme notifier the screen is dark.
  const bool dark = !storage_.themeNotifier || storage_.themeNotifier->value() == AppTheme::dark;
  return platform::ui::Palette::of(dark ? platform::ui::Brightness::Dark : platform::ui::Brightness::Light);
}

// --- controls ---

void PlateScreen::buildControls() {
  message_.set_halign(Gtk::ALIGN_CENTER);
  message_.set_valign(Gtk::ALIGN_CENTER);
  message_.set_line_wrap(true);
  message_.get_style_context()->add_class("plate-message");
  message_.set_no_show_all(true);
  add_overlay(message_);

  instruments_.set_halign(Gtk::ALIGN_END);
  instruments_.set_valign(Gtk::ALIGN_START);
  instruments_.set_margin_end(8);
  instruments_.set_margin_top(4);
  instruments_.set_relief(Gtk::RELIEF_NONE);
  instruments_.get_style_context()->add_class("plate-round-button");
  instruments_.signal_clicked().connect([this] { toggleInstruments(); });
  add_overlay(instruments_);

  const int bottom = static_cast<int>(Constants::bottomPaddingSize(WindowMetrics{})) + kChooserGap +
                     Constants::bottomNavBarHeight;  // the main screen's bar lies over the tab's foot

  auto* more = Gtk::make_managed<Gtk::Image>();
  more->set_from_icon_name(kMoreIcon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  plateChooser_.set_image(*more);
  plateChooser_.set_always_show_image(true);
  plateChooser_.set_tooltip_text("Choose the plate");
  plateChooser_.set_relief(Gtk::RELIEF_NONE);
  plateChooser_.get_style_context()->add_class("plate-round-button");
  plateChooser_.set_halign(Gtk::ALIGN_START);
  plateChooser_.set_valign(Gtk::ALIGN_END);
  plateChooser_.set_margin_start(8);
  plateChooser_.set_margin_bottom(bottom);
  plateChooser_.set_no_show_all(true);
  plateScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  plateScroll_.set_propagate_natural_height(true);
  plateScroll_.add(plateList_);
  plateList_.set_border_width(6);
  plateMenu_.add(plateScroll_);
  // The menu button is marked no-show-all, so the constructor's show_all() does not reach its
  // menu; the contents are made visible here.
  plateScroll_.show_all();
  plateChooser_.set_popover(plateMenu_);
  add_overlay(plateChooser_);

  airportChooser_.set_tooltip_text("Choose the airport");
  airportChooser_.get_style_context()->add_class("plate-airport-chooser");
  airportChooser_.signal_changed().connect([this] {
    // Refilling the list also emits this signal. Taking that for a user's choice would store an
    // airport and start another read from inside the refill.
    if (filling_) return;
    chooseAirport(airportChooser_.get_active_text());
  });
  airportBox_.pack_start(airportChooser_, Gtk::PACK_SHRINK);
  airportBox_.get_style_context()->add_class("plate-chooser-box");
  airportBox_.set_halign(Gtk::ALIGN_END);
  airportBox_.set_valign(Gtk::ALIGN_END);
  airportBox_.set_margin_end(8);
  airportBox_.set_margin_bottom(bottom);
  airportBox_.set_no_show_all(true);
  // The box is marked no-show-all, which keeps show_all() from its child as well. The chooser is
  // therefore shown here, and later only the box is switched on and off.
  airportChooser_.show();
  add_overlay(airportBox_);

  // Translucent controls over the plate in the theme's dialog colour.
  platform::ui::Rgba back = palette().surface;
  back.a = 0.7;
  const std::string css =
      ".plate-round-button { border-radius: 18px; min-width: 36px; min-height: 36px; padding: 0;"
      " background-image: none; background-color: " + back.css() + "; color: " + palette().primary.css() + "; }\n"
      ".plate-chooser-box { border-radius: 8px; padding: 2px 6px; background-color: " + back.css() + "; }\n"
      ".plate-airport-chooser { font-size: 14px; }\n"
      ".plate-message { border-radius: 8px; padding: 8px 12px; background-color: " + back.css() + "; color: " +
      palette().onSurface.css() + "; }\n";
  auto provider = Gtk::CssProvider::create();
  // A style sheet that does not parse costs the controls their look but does not stop the screen
  // from being built.
  try {
    provider->load_from_data(css);
  } catch (const Glib::Error& e) {
    platform::log::warning("the plates screen's style sheet: " + std::string(e.what()));
  }
  // A provider added to a style context applies to that widget alone and not to its children, so
  // each styled widget gets it, the airport chooser as well as the box around it.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&instruments_, &plateChooser_, &airportBox_,
                                                           &airportChooser_, &message_}) {
    w->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
}

void PlateScreen::on_size_allocate(Gtk::Allocation& allocation) {
  // The base class goes first, because placeControls() works from the allocated size.
  Gtk::Overlay::on_size_allocate(allocation);
  placeControls();
}

// Fits the strip, the menu lines and the menu's height to the screen. It runs at each allocation
// and after makePlateView(), which may have made a new strip or new lines. Each size is set only
// when it differs: setting one asks GTK for another layout, which would lead back here without
// end.
void PlateScreen::placeControls() {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  if (w <= 0 || h <= 0) return;
  const WindowMetrics metrics{Constants::screenWidth(WindowMetrics{w, h, 0}), Constants::screenHeight(WindowMetrics{w, h, 0}), 0};
  if (strip_) {
    const int sh = static_cast<int>(Constants::screenHeightForInstruments(metrics));
    int cw = 0, ch = 0;
    strip_->get_size_request(cw, ch);
    if (ch != sh) strip_->set_size_request(-1, sh);
  }
  const int lineWidth = static_cast<int>(metrics.width * 3 / 4);
  for (Gtk::Button* line : plateLines_) {
    Gtk::Widget* art = line->get_child();
    int cw = 0, ch = 0;
    art->get_size_request(cw, ch);
    if (cw != lineWidth) art->set_size_request(lineWidth, kMenuLineHeight);
  }
  const int menuHeight = static_cast<int>(metrics.height * 3 / 5);
  if (plateScroll_.get_max_content_height() != menuHeight) plateScroll_.set_max_content_height(menuHeight);
}

// --- build ---

void PlateScreen::build() {
  // Taking a new ticket makes those of earlier reads stale, so when two choices follow quickly
  // only the later read is shown, whichever finishes first.
  auto latest = reads_.next();
  PlatesFuture future(storage_.settings.getCurrentPlateAirport());
  auto reading = future.getAll(sources_);
  platform::detach(reading, "reading the plates and airports");
  reading.onDone([this, latest, reading] {
    if (!latest.current()) return;  // the screen is gone, or a newer read has started
    if (reading.failed()) {
      readFailed_ = true;
      // The lists of the last good read stay in the choosers, under the message that the read
      // failed.
      _makeContent(false);
      return;
    }
    readFailed_ = false;
    read_ = reading.get();
    ++readsShown_;
    _makeContent(true);
  });
  // Until it finishes, the view shows the newest read that did.
  _makeContent(false);
}

// Settings are written and a plate is loaded only for a read that has just finished. Otherwise the
// old result would undo a new choice: with KBOS in read_ and KBED just stored, the call at the end
// of build() would write KBOS back.
void PlateScreen::_makeContent(bool newest) {
  std::vector<std::string> airports;
  std::vector<std::string> plates;
  if (read_) {
    airports = read_->airports;
    plates = read_->plates;
    if (newest) {
      platform::detach(storage_.settings.setCurrentPlateAirport(read_->airport), "storing the plate's airport");
      if (!airports.empty() && !plates.empty()) {
        // A newly chosen airport opens at its first plate; so does a plate that is no longer there.
        if (storage_.lastPlateAirport != read_->airport || !holds(plates, storage_.currentPlate)) {
          storage_.currentPlate = plates.front();
        }
        _loadPlate();
        // This runs after each finished read with plates, so the check keeps a second listener
        // from being added. Once added, both stay until the screen goes.
        if (!plateListener_.active()) plateListener_ = storage_.plateNotifier.addListener([this] { _notifyPaint(); });
        if (!positionListener_.active()) {
          positionListener_ = storage_.positionNotifier.addListener([this] { _notifyPaint(); });
        }
      }
    }
  }
  makePlateView(airports, plates);
}

void PlateScreen::_loadPlate() {
  auto latest = loads_.next();
  // An earlier load's failure is forgotten at once, so the view made right after this call no
  // longer shows its message.
  loadFailed_ = false;
  // Kept from the start of the load, since the setting may name another airport by the time it
  // finishes.
  const std::string airport = storage_.settings.getCurrentPlateAirport();
  auto load = storage_.loadPlate();
  platform::detach(load, "loading the plate");
  load.onDone([this, latest, load, airport] {
    if (!latest.current()) return;  // the screen is gone, or a newer load has started
    if (load.failed()) {
      loadFailed_ = true;
      // No new read is needed to show the failure: the lists passed are the members themselves,
      // and assigning them to themselves changes nothing.
      makePlateView(airports_, plates_);
      return;
    }
    // Recorded only after a load that worked. Until then the airport still counts as newly chosen,
    // and a finished read opens it at its first plate.
    storage_.lastPlateAirport = airport;
  });
}

// Brings every widget in line with the lists, the flags and the settings. It is called several
// times for one choice, before and after the read, so each step leaves alone what already fits.
void PlateScreen::makePlateView(const std::vector<std::string>& airports, const std::vector<std::string>& plates) {
  airports_ = airports;
  plates_ = plates;

  // The plate, or a short text where there is none to show.
  std::string text;
  // The order decides which text wins: a failed read hides the others, and a failed load is
  // mentioned only when there is an airport with plates. Before the first read finishes there is
  // no text.
  if (readFailed_) {
    text = "The plates cannot be read";
  } else if (read_ && read_->airport.empty()) {
    text = "No airport chosen";
  } else if (read_ && plates.empty()) {
    text = "No plates for " + read_->airport;
  } else if (loadFailed_) {
    text = "The plate cannot be shown";
  }
  // An airport without plates shows none, rather than the plate of the airport chosen before it.
  showPlate_ = !(read_ && !read_->airport.empty() && plates.empty());
  message_.set_text(text);
  message_.set_visible(!text.empty());

  // The strip across the top, while its setting says so.
  const bool stripShown = storage_.settings.isInstrumentsVisiblePlate();
  if (stripShown && !strip_) {
    strip_ = makeInstrumentStrip(storage_);
    strip_->set_halign(Gtk::ALIGN_FILL);
    strip_->set_valign(Gtk::ALIGN_START);
    add_overlay(*strip_);
    reorder_overlay(instruments_, -1);  // the button stays above the strip
    strip_->show_all();
  } else if (!stripShown && strip_) {
    // Taken out of the overlay before it is let go, so the container does not keep a child that
    // the screen has dropped.
    Gtk::Container::remove(*strip_);
    strip_.reset();
  }
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(stripShown ? kShownIcon : kHiddenIcon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  instruments_.set_image(*icon);
  instruments_.set_tooltip_text(stripShown ? "Hide the instruments" : "Show the instruments");

  fillPlateMenu(plates);
  // A list whose first name is empty counts as having nothing to choose from, and so does an empty
  // one; the airports are treated alike.
  plateChooser_.set_visible(!plates.empty() && !plates.front().empty());
  fillAirportChooser(airports);
  airportBox_.set_visible(!airports.empty() && !airports.front().empty());
  // Needed after the menu is filled, as new lines have no width of their own yet.
  placeControls();
  view_.repaint();
}

void PlateScreen::fillPlateMenu(const std::vector<std::string>& plates) {
  // The current plate if the list has it, else the first one, else nothing. While a newly chosen
  // airport is being read, the old list therefore still has a line marked.
  const std::string selected = holds(plates, storage_.currentPlate) ? storage_.currentPlate
                               : plates.empty()                     ? std::string()
                                                                    : plates.front();
  if (selected != plateMenuSelected_) {
    plateMenuSelected_ = selected;
    // A redraw is enough to move the outline, because each line compares its name with the
    // selected one when it paints.
    for (Gtk::Button* line : plateLines_) line->get_child()->queue_draw();
  }
  // The lines are made anew only for another list, which comes from a finished read, never from
  // inside a line's own click.
  if (plates == plateMenuNames_) return;
  plateMenuNames_ = plates;
  // The lines are managed widgets, so removing one from the list destroys it. The pointers in
  // plateLines_ are then dead and are cleared before anything else can use them.
  for (Gtk::Button* line : plateLines_) plateList_.remove(*line);
  plateLines_.clear();
  for (const std::string& name : plates) {
    auto* line = Gtk::make_managed<Gtk::Button>();
    auto* art = Gtk::make_managed<platform::ui::PaintArea>(
        [this, name](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
          paintPlateLine(cr, w, h, name, name == plateMenuSelected_, palette().onSurface);
        });
    art->set_size_request(-1, kMenuLineHeight);
    line->add(*art);
    line->set_relief(Gtk::RELIEF_NONE);
    line->set_tooltip_text(name);
    line->signal_clicked().connect([this, name] {
      plateMenu_.popdown();
      choosePlate(name);
    });
    plateList_.pack_start(*line, Gtk::PACK_SHRINK);
    plateLines_.push_back(line);
  }
  plateList_.show_all();
}

void PlateScreen::fillAirportChooser(const std::vector<std::string>& airports) {
  const std::string current = storage_.settings.getCurrentPlateAirport();
  const auto it = std::find(airports.begin(), airports.end(), current);
  // The row to show is -1 for an empty list, the setting's own row when it is listed, and
  // otherwise the first: with KBOS, KBED and KPVD, the setting KPVD gives 2 and an unlisted one
  // gives 0.
  const int active = airports.empty() ? -1 : it != airports.end() ? static_cast<int>(it - airports.begin()) : 0;
  // Left alone when it already shows this (a choice made in it rebuilds the screen from its own
  // handler).
  if (airports == airportNames_ && airportChooser_.get_active_row_number() == active) return;
  // Stays set until the new row is active, since both emptying the list and choosing a row emit
  // the changed signal.
  filling_ = true;
  airportNames_ = airports;
  airportChooser_.remove_all();
  for (const std::string& id : airports) airportChooser_.append(id);
  if (active >= 0) airportChooser_.set_active(active);
  filling_ = false;
}

// --- actions ---

void PlateScreen::choosePlate(const std::string& name) {
  if (plates_.empty()) return;
  // Set before build(), so that the finished read finds this plate in its list and keeps it. An
  // empty name stands for the first plate.
  storage_.currentPlate = name.empty() ? plates_.front() : name;
  build();
}

void PlateScreen::chooseAirport(const std::string& airport) {
  if (airports_.empty()) return;
  // Stored before build(), which takes the airport to read from this setting. An empty choice
  // stands for the first airport.
  platform::detach(storage_.settings.setCurrentPlateAirport(airport.empty() ? airports_.front() : airport),
                   "storing the plate's airport");
  build();
}

void PlateScreen::toggleInstruments() {
  // The strip itself is made or removed in makePlateView(), which reads this setting; going
  // through build() also reads the plates again.
  platform::detach(storage_.settings.setInstrumentsVisiblePlate(!storage_.settings.isInstrumentsVisiblePlate()),
                   "storing whether the plates screen shows the instruments");
  build();
}

namespace {
// Owns the screen by value, so the widget it hands out lives exactly as long as the tab.
class PlateTab : public platform::ui::Screen {
 public:
  explicit PlateTab(Storage& storage) : screen_(storage) {}
  Gtk::Widget& widget() override { return screen_; }

 private:
  PlateScreen screen_;
};
}  // namespace

std::unique_ptr<platform::ui::Screen> makePlateTab(Storage& storage) { return std::make_unique<PlateTab>(storage); }

}  // namespace brenmoor

/*
 * Builds and runs the plan page: a totals line, the list of route entries, a strip of planning
 * fields and a navigation log window opened on demand. The page keeps no route of its own; it
 * edits the shared route in storage_, whose change notifications come back to refresh the totals
 * and rows. Edits that rebuild the list are posted to the main loop, because a rebuild destroys
 * the widgets whose signals start them. Asynchronous work carries a liveness watch, checked before
 * the page or log is touched again, so an answer that comes after closing is dropped.
 */
#include "brenmoor/plan/plan_screen.h"

#include <gtkmm/clipboard.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/image.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <cmath>

#include "brenmoor/core/constants.h"
#include "brenmoor/core/service_hosts.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/data/altitude_profile.h"
#include "brenmoor/plan/altitude_painter.h"
#include "brenmoor/plan/plan_figures.h"
#include "brenmoor/plan/plan_item_widget.h"
#include "platform/http/http_client.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"
#include "platform/ui/fit_text.h"
#include "platform/ui/navigator.h"
#include "platform/ui/paint_area.h"
#include "platform/ui/palette.h"
#include "platform/ui/swipe_row.h"
#include "platform/ui/toast.h"

namespace brenmoor {

namespace {

constexpr const char* kRowTarget = "brenmoor-plan-row";
// Each label has to start with two digits: the selection handler reads the hour back from the
// first two characters, and fillFields finds the active entry by comparing whole labels.
constexpr std::array<const char*, 3> kForecasts{"06H", "12H", "24H"};
constexpr double kLogMinFont = 4;

// Packs the colour as 0xAARRGGBB. Clamping keeps a component outside 0 to 1 from spilling into the
// neighbouring byte. Opaque (1, 0.5, 0) gives 255, 255, 128, 0, so 0xFFFF8000.
std::uint32_t _argb(const platform::ui::Rgba& c) {
  const auto part = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return part(c.a) << 24 | part(c.r) << 16 | part(c.g) << 8 | part(c.b);
}

// Without a theme notifier the dark palette is used, as for a theme other than light.
const platform::ui::Palette& _palette(const Storage& storage) {
  const bool light = storage.themeNotifier && storage.themeNotifier->value() == AppTheme::light;
  return platform::ui::Palette::of(light ? platform::ui::Brightness::Light : platform::ui::Brightness::Dark);
}

// Pads a single digit so the result can equal a forecast label: 6 gives "06H", 12 gives "12H".
std::string _forecastText(int fore) {
  std::string s = platform::text::intToText(fore);
  return (s.size() < 2 ? "0" + s : s) + "H";
}

}  // namespace

// One list entry. Members are destroyed in reverse order, so the item goes before the swipe holder
// and the row that contain it.
struct PlanScreen::Row {
  Gtk::ListBoxRow row;
  platform::ui::SwipeToDeleteRow swipe;
  std::unique_ptr<PlanItemWidget> item;
};

// Everything the log window shows, owned together so that one reset of navLog_ ends it all. The
// window is declared first and so is destroyed last, after the widgets inside it. The cell texts
// are kept beside the widgets so navLogTexts can return them.
struct PlanScreen::NavLog {
  Gtk::Window window;
  Gtk::HeaderBar bar;
  Gtk::Button copy;
  platform::ui::ToastOverlay toasts;
  Gtk::Box body{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::ScrolledWindow gridScroll;
  Gtk::Grid grid;
  std::vector<std::unique_ptr<platform::ui::FitText>> cells;
  std::vector<std::vector<std::string>> texts;
  Gtk::Box divider{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Separator before;
  Gtk::Label dividerLabel{"Terrain en route"};
  Gtk::Separator after;
  Gtk::Stack profile;
  Gtk::Spinner spinner;
  Gtk::Label problem;
  platform::ui::PaintArea chart;
  std::unique_ptr<AltitudePainter> painter;
  platform::Liveness alive;
};

PlanScreen::PlanScreen(Storage& storage, platform::ui::Navigator* navigator, ProfileSource profile)
    : storage_(storage), navigator_(navigator), profile_(std::move(profile)) {
  if (!profile_) {
    // Made at the first request: the user database is open only once the shared state has started.
    profile_ = [this](std::vector<Coordinate> points) {
      // Made once and used again for later requests. The client has to exist first because the
      // profile is handed a reference to it, and the service address is passed as a function
      // rather than as a fixed text.
      if (!elevations_) {
        http_ = std::make_unique<platform::http::HttpClient>();
        elevations_ = std::make_unique<data::AltitudeProfile>(
            storage_.userDatabase(), *http_, [this] { return storage_.settings.getServiceUrl(Service::Elevation); });
      }
      return elevations_->getAltitudeProfile(std::move(points));
    };
  }

  root_.get_style_context()->add_class("brenmoor-page");
  // With equal rows the attachments below divide the height into seven parts: one for the totals,
  // five for the list and one for the controls.
  root_.set_row_homogeneous(true);
  root_.set_hexpand(true);
  root_.set_vexpand(true);
  // The main screen's bottom bar lies over the tab's bottom edge.
  root_.set_margin_bottom(Constants::bottomNavBarHeight);

  // Totals line.
  auto plus = Gtk::make_managed<Gtk::Image>();
  plus->set_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  totalsRow_.set_margin_start(12);
  totalsRow_.set_margin_end(12);
  totalsRow_.pack_start(*plus, false, false);
  headings_.setFields({PlanFigures::kHeadings[0], PlanFigures::kHeadings[1], PlanFigures::kHeadings[2],
                       PlanFigures::kHeadings[3], PlanFigures::kHeadings[4]});
  totalsText_.set_valign(Gtk::ALIGN_CENTER);
  totalsText_.pack_start(headings_, false, false);
  totalsText_.pack_start(totals_, false, false);
  totalsRow_.pack_start(totalsText_, true, true);
  root_.attach(totalsRow_, 0, 0, 1, 1);

  // Entry list.
  list_.set_selection_mode(Gtk::SELECTION_NONE);
  listScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  listScroll_.set_hexpand(true);
  listScroll_.add(list_);
  root_.attach(listScroll_, 0, 1, 1, 5);

  buildControls();
  controlScroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  controlScroll_.add(controls_);
  root_.attach(controlScroll_, 0, 6, 1, 1);

  // The three fields are a tenth of the width each.
  root_.signal_size_allocate().connect([this](Gtk::Allocation& a) {
    // At a page width of 1000 each field asks for 100 pixels and 10 characters; at 300 the floor
    // of 48 applies, with 4 characters. Changing the request during an allocation leads to another
    // allocation, so the check on the character width stops the two from chasing each other.
    const int w = std::max(48, a.get_width() / 10);
    if (speed_.get_width_chars() != w / 10) {
      for (Gtk::Entry* e : {&speed_, &fuel_, &altitude_}) {
        e->set_width_chars(w / 10);
        e->set_size_request(w, -1);
      }
    }
  });

  // Registered before the first rebuild. The handle is kept because resetting it in the destructor
  // is what ends the notifications.
  routeListener_ = storage_.route.change.addListener([this] { onRouteChange(); });
  rebuild();
  root_.show_all();
}

// Ending alive_ first turns posted callbacks and a pending actions page into no-ops. Then the
// route listener goes, and closing the log drops a terrain answer still on its way.
PlanScreen::~PlanScreen() {
  alive_.end();
  routeListener_.reset();
  closeNavLog();
}

void PlanScreen::buildControls() {
  // Without a navigator, or with one that does not know the actions page, the button is not made
  // and actions_ stays null.
  if (navigator_ && navigator_->hasRoute(kActionsRoute)) {
    actions_ = std::make_unique<Gtk::Button>("Actions");
    actions_->signal_clicked().connect([this] {
      platform::detach(openActions(this, alive_.watch(), navigator_), "plan actions");
    });
    controls_.pack_start(*actions_, false, false);
  }
  // Caption and box are not managed by GTK, so fieldParts_ owns them for as long as the page needs
  // them. The entry itself is a member of the page.
  const auto field = [this](const char* label, Gtk::Entry& entry) {
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto caption = std::make_unique<Gtk::Label>(label);
    caption->set_xalign(0);
    caption->get_style_context()->add_class("brenmoor-secondary");
    entry.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
    entry.set_tooltip_text(label);
    box->pack_start(*caption, false, false);
    box->pack_start(entry, false, false);
    box->set_valign(Gtk::ALIGN_CENTER);
    controls_.pack_start(*box, false, false);
    fieldParts_.push_back(std::move(caption));
    fieldParts_.push_back(std::move(box));
  };
  field("ASpd", speed_);
  field("GPH", fuel_);
  field("Alt", altitude_);

  speed_.signal_changed().connect([this] {
    // fillFields sets the texts from code, which also emits this signal; the flag keeps such a
    // fill from being stored as if the user had typed it.
    if (filling_) return;
    // Text that is no number, such as a field just emptied, writes the stored airspeed back
    // unchanged. The fuel field does the same.
    const auto v = platform::text::parseDouble(speed_.get_text().raw());
    platform::detach(storage_.settings.setTas(v ? *v : storage_.settings.getTas()), "store the planning airspeed");
  });
  fuel_.signal_changed().connect([this] {
    if (filling_) return;
    const auto v = platform::text::parseDouble(fuel_.get_text().raw());
    platform::detach(storage_.settings.setFuelBurn(v ? *v : storage_.settings.getFuelBurn()),
                     "store the planning fuel burn");
  });
  altitude_.signal_changed().connect([this] {
    if (filling_) return;
    const auto v = platform::text::parseInt(altitude_.get_text().raw());
    // The parsed number is checked against the range of int before the cast. Unreadable or
    // oversized input falls back to 3000 feet, unlike the two fields above, which keep their old
    // value.
    const bool fits = v && *v >= std::numeric_limits<int>::min() && *v <= std::numeric_limits<int>::max();
    storage_.route.altitude = fits ? static_cast<int>(*v) : PlanRoute::kDefaultAltitudeFeet;
  });

  for (const char* f : kForecasts) forecast_.append(f);
  forecast_.set_valign(Gtk::ALIGN_CENTER);
  forecast_.set_tooltip_text("Winds aloft forecast");
  forecast_.signal_changed().connect([this] {
    if (filling_) return;
    std::string chosen = forecast_.get_active_text().raw();
    // The active text is empty when nothing is selected, and taking two characters from it would
    // not give an hour; the first label stands in, so 6 hours are used.
    if (chosen.size() < 2) chosen = kForecasts[0];
    const auto hours = platform::text::parseInt(chosen.substr(0, 2));
    storage_.route.fore = hours ? static_cast<int>(*hours) : PlanRoute::kDefaultForecastHour;
    // Deferred because rebuild sets the active entry of this same combo box, which is still
    // emitting its signal here.
    later([this] { rebuild(); });
  });
  controls_.pack_start(forecast_, false, false);

  navLogButton_.set_image_from_icon_name("x-office-spreadsheet-symbolic", Gtk::ICON_SIZE_BUTTON);
  navLogButton_.set_tooltip_text("See navigation log and terrain en route");
  navLogButton_.set_valign(Gtk::ALIGN_CENTER);
  navLogButton_.signal_clicked().connect([this] { openNavLog(); });
  controls_.pack_start(navLogButton_, false, false);
}

// Static, with the page and its watch as parameters, so the coroutine can outlast the page: after
// the wait, self is used only if the watch still holds. A failure to open is logged, and the page
// is rebuilt in that case too.
platform::Task<void> PlanScreen::openActions(PlanScreen* self, platform::Liveness::Watch alive,
                                             platform::ui::Navigator* navigator) {
  std::string problem;
  try {
    co_await navigator->push(kActionsRoute);
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (!problem.empty()) platform::log::warning("the plan actions did not open: " + problem);
  // The route may have been replaced.
  if (alive) self->rebuild();
}

// Runs fn from the main loop after the current signal handler has returned, and not at all if the
// page has ended by then. Row callbacks need this, since rebuild deletes the row they were called
// from.
void PlanScreen::later(std::function<void()> fn) {
  platform::postToMain([alive = alive_.watch(), fn = std::move(fn)] {
    if (alive) fn();
  });
}

void PlanScreen::rebuild() {
  fillFields();
  buildRows();
  updateTotals();
}

// Called from rebuild and not from the route listener, so the one-second recomputation does not
// overwrite what the user is typing.
void PlanScreen::fillFields() {
  filling_ = true;
  speed_.set_text(platform::text::toFixed(storage_.settings.getTas(), 0));
  fuel_.set_text(platform::text::doubleToText(storage_.settings.getFuelBurn()));
  altitude_.set_text(platform::text::intToText(storage_.route.altitude));
  // An hour that matches none of the labels leaves the box with no selection; 18, for example,
  // becomes "18H" and active stays -1.
  int active = -1;
  for (std::size_t i = 0; i < kForecasts.size(); ++i) {
    if (_forecastText(storage_.route.fore) == kForecasts[i]) active = static_cast<int>(i);
  }
  forecast_.set_active(active);
  filling_ = false;
}

// Runs at the end of each recomputation, so about once a second even without an edit. With an
// unchanged number of entries the row widgets stay and only their contents are refreshed, which
// leaves a swipe or drag in progress its widget. A different number needs new rows.
void PlanScreen::onRouteChange() {
  updateTotals();
  if (static_cast<int>(rows_.size()) != storage_.route.length()) {
    buildRows();
  } else {
    updateRows();
  }
}

void PlanScreen::updateTotals() {
  const auto& t = storage_.route.totals;
  totals_.setFields(PlanFigures::fields(t ? &*t : nullptr));
}

void PlanScreen::buildRows() {
  // The rows are taken out of the list before rows_.clear() destroys them. The callbacks set up
  // below hold plain indexes, which is why an edit of the order or number of entries is followed
  // by new rows.
  for (auto& r : rows_) list_.remove(r->row);
  rows_.clear();
  const std::uint32_t primary = _argb(_palette(storage_).primary);
  const auto& route = storage_.route;
  for (int b = 0; b < route.length(); ++b) {
    auto r = std::make_unique<Row>();
    r->item = std::make_unique<PlanItemWidget>(route.waypoints[static_cast<std::size_t>(b)], route.isCurrent(b),
                                               [this, b] {
                                                 later([this, b] {
                                                   storage_.route.setCurrentWaypoint(b);
                                                   rebuild();
                                                 });
                                               },
                                               primary);
    r->swipe.add(*r->item);
    r->row.add(r->swipe);
    r->row.set_name(platform::text::intToText(b));
    r->swipe.signalDelete().connect([this, b] {
      later([this, b] {
        storage_.route.removeWaypointAt(b);
        rebuild();
      });
    });

    // Drag to reorder: the row's position travels as text; a drop on the lower half of a row
    // lands after it.
    std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry(kRowTarget, Gtk::TARGET_SAME_APP)};
    r->row.drag_source_set(targets, Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
    r->row.drag_dest_set(targets, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_MOVE);
    r->row.signal_drag_data_get().connect(
        [b](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
          data.set(kRowTarget, platform::text::intToText(b));
        });
    Gtk::ListBoxRow* rowWidget = &r->row;
    r->row.signal_drag_data_received().connect(
        [this, b, rowWidget](const Glib::RefPtr<Gdk::DragContext>& context, int, int y, const Gtk::SelectionData& data,
                             guint, guint time) {
          const auto from = platform::text::parseInt(data.get_data_as_string());
          context->drag_finish(from.has_value(), false, time);
          if (!from) return;
          // Gives the insertion position counted before the dragged row is removed: on row 2, the
          // upper half means 2 and the lower half 3.
          const int to = y > rowWidget->get_allocated_height() / 2 ? b + 1 : b;
          later([this, from = static_cast<int>(*from), to] { dropRow(from, to); });
        });
    list_.append(r->row);
    rows_.push_back(std::move(r));
  }
  list_.show_all();
}

void PlanScreen::updateRows() {
  const auto& route = storage_.route;
  for (std::size_t b = 0; b < rows_.size(); ++b) {
    // The route may have become shorter than the rows on display; the surplus rows are left as
    // they are.
    if (static_cast<int>(b) >= route.length()) return;
    rows_[b]->item->update(route.waypoints[b], route.isCurrent(static_cast<int>(b)));
  }
}

// moveWaypoint expects an index into the list after the removal, so a move downwards loses one.
// Row 1 dropped on the lower half of row 3 arrives as 4 and becomes 3; row 3 dropped on the upper
// half of row 1 keeps 1. An index out of range changes nothing in the route.
void PlanScreen::dropRow(int from, int to) {
  if (from < to) --to;
  storage_.route.moveWaypoint(from, to);
  rebuild();
}

// Throws std::out_of_range when there is no such row; a negative index becomes a huge unsigned one
// and throws as well.
PlanItemWidget& PlanScreen::item(int index) { return *rows_.at(static_cast<std::size_t>(index))->item; }

platform::ui::SwipeToDeleteRow& PlanScreen::swipe(int index) { return rows_.at(static_cast<std::size_t>(index))->swipe; }

// --- the navigation log ---

void PlanScreen::openNavLog() {
  // At most one log exists at a time; closing the former one also drops its unanswered terrain
  // request.
  closeNavLog();
  navLog_ = std::make_unique<NavLog>();
  NavLog& log = *navLog_;
  // The cast gives null while the page is not inside a window. The log then keeps the fallback
  // size of 1024 by 768 and has no parent.
  auto* top = dynamic_cast<Gtk::Window*>(root_.get_toplevel());
  int width = 1024, height = 768;
  if (top && top->get_realized()) top->get_size(width, height);
  if (top && top->get_is_toplevel()) log.window.set_transient_for(*top);
  log.window.set_modal(true);
  log.window.set_default_size(width, height);
  log.window.maximize();

  log.bar.set_title("Navigation Log");
  log.bar.set_show_close_button(true);
  log.copy.set_image_from_icon_name("edit-copy-symbolic", Gtk::ICON_SIZE_BUTTON);
  log.copy.set_tooltip_text("Copy plan to clipboard");
  log.copy.signal_clicked().connect([this] {
    if (!navLog_) return;
    Gtk::Clipboard::get()->set_text(storage_.route.toString());
    navLog_->toasts.showToast("Copied plan to Clipboard");
  });
  log.bar.pack_end(log.copy);
  log.window.set_titlebar(log.bar);

  // The grid: headings, one row per leg with figures, the totals.
  log.texts.emplace_back(PlanFigures::kLogHeadings.begin(), PlanFigures::kLogHeadings.end());
  // The texts are taken once, at opening. Later recomputations do not alter an open log, although
  // the copy button reads the route as it is when pressed.
  const auto legs = PlanFigures::logRows(storage_.route);
  log.texts.insert(log.texts.end(), legs.begin(), legs.end());
  const auto totals = PlanFigures::logTotals(storage_.route);
  if (totals) log.texts.push_back(*totals);
  log.grid.set_column_homogeneous(true);
  log.grid.set_row_homogeneous(true);
  log.grid.set_hexpand(true);
  for (std::size_t r = 0; r < log.texts.size(); ++r) {
    // With three legs and totals there are five rows, and rows 0 and 4 are bold. Without totals
    // the last row is an ordinary leg and stays plain.
    const bool bold = r == 0 || (totals && r + 1 == log.texts.size());
    for (std::size_t c = 0; c < log.texts[r].size(); ++c) {
      platform::ui::FitTextStyle style;
      style.bold = bold;
      style.maxSize = 16;
      style.colour = _palette(storage_).onSurface;
      auto cell = std::make_unique<platform::ui::FitText>(log.texts[r][c], style);
      cell->set_size_request(-1, 24);
      log.grid.attach(*cell, static_cast<int>(c), static_cast<int>(r), 1, 1);
      log.cells.push_back(std::move(cell));
    }
  }
  log.gridScroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  log.gridScroll.set_vexpand(true);
  log.gridScroll.add(log.grid);
  log.body.pack_start(log.gridScroll, true, true);

  log.before.set_size_request(std::max(8, width / 17), -1);
  log.before.set_valign(Gtk::ALIGN_CENTER);
  log.after.set_valign(Gtk::ALIGN_CENTER);
  auto font = Pango::FontDescription();
  font.set_size(10 * PANGO_SCALE);
  log.dividerLabel.override_font(font);
  log.divider.pack_start(log.before, false, false);
  log.divider.pack_start(log.dividerLabel, false, false);
  log.divider.pack_start(log.after, true, true);
  log.body.pack_start(log.divider, false, false);

  log.chart.set_size_request(-1, std::max(40, height / 4));
  log.spinner.start();
  log.problem.set_line_wrap(true);
  log.profile.add(log.spinner, "waiting");
  log.profile.add(log.problem, "problem");
  log.profile.add(log.chart, "chart");
  log.profile.set_size_request(-1, std::max(40, height / 4));
  log.body.pack_start(log.profile, false, false);

  log.toasts.add(log.body);
  log.window.add(log.toasts);
  // Returning true keeps GTK from destroying the window itself, since navLog_ owns it. The closing
  // is posted because it deletes the window that is emitting this signal.
  log.window.signal_delete_event().connect([this](GdkEventAny*) {
    later([this] { closeNavLog(); });
    return true;
  });
  log.window.show_all();
  // Comes after show_all because a stack can switch only to a child that is itself visible.
  log.profile.set_visible_child("waiting");

  // The terrain of the route ahead, asked for once.
  platform::Task<std::vector<double>> request = [&]() -> platform::Task<std::vector<double>> {
    try {
      return profile_(storage_.route.pathNextFine);
    } catch (const std::exception& e) {
      platform::log::warning(std::string("terrain profile not asked for: ") + e.what());
      return platform::Task<std::vector<double>>::failure(std::current_exception());
    }
  }();
  platform::detach(receiveProfile(this, log.alive.next(), std::move(request)), "terrain profile");
}

// The watch belongs to the log that asked, not to the page. It is checked before self is used,
// which covers a closed log, one replaced by a newer log, and a destroyed page, whose destructor
// closes the log.
platform::Task<void> PlanScreen::receiveProfile(PlanScreen* self, platform::Liveness::Watch latest,
                                                platform::Task<std::vector<double>> request) {
  std::vector<double> profile;
  std::string problem;
  try {
    profile = co_await request;
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (!latest.current()) co_return;
  if (!problem.empty()) {
    platform::log::warning("terrain profile not drawn: " + problem);
    self->showProfileProblem(problem);
  } else {
    self->showProfile(std::move(profile));
  }
}

void PlanScreen::showProfile(std::vector<double> profile) {
  if (!navLog_) return;
  NavLog& log = *navLog_;
  log.painter = std::make_unique<AltitudePainter>(std::move(profile), storage_.route.altitude,
                                                  storage_.route.nextDestinations);
  // The chart's callback holds a bare pointer; the painter is owned by the same NavLog and has to
  // stay in place as long as the chart may paint.
  const AltitudePainter* painter = log.painter.get();
  log.chart.setPainter([painter](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
    painter->paint(cr, w, h);
  });
  log.spinner.stop();
  log.profile.set_visible_child("chart");
  log.chart.repaint();
}

void PlanScreen::showProfileProblem(const std::string& problem) {
  if (!navLog_) return;
  navLog_->spinner.stop();
  navLog_->problem.set_text("The terrain en route could not be loaded: " + problem);
  navLog_->profile.set_visible_child("problem");
}

// Does nothing without an open log, so the destructor and openNavLog can call it freely. The watch
// ends first, so that an answer arriving later finds no log to write to.
void PlanScreen::closeNavLog() {
  if (!navLog_) return;
  navLog_->alive.end();
  navLog_->window.hide();
  navLog_.reset();
}

// This and the accessors below give an empty value or null while no log is open. Pointers they
// return belong to the log and end with it.
std::vector<std::vector<std::string>> PlanScreen::navLogTexts() const {
  return navLog_ ? navLog_->texts : std::vector<std::vector<std::string>>{};
}

Gtk::Button* PlanScreen::navLogCopyButton() { return navLog_ ? &navLog_->copy : nullptr; }

platform::ui::PaintArea* PlanScreen::navLogChart() { return navLog_ ? &navLog_->chart : nullptr; }

// Also null while the log is open but the terrain has not arrived or could not be loaded.
const AltitudePainter* PlanScreen::navLogPainter() const { return navLog_ ? navLog_->painter.get() : nullptr; }

std::string PlanScreen::navLogProblem() const { return navLog_ ? navLog_->problem.get_text().raw() : std::string(); }

platform::ui::ToastOverlay* PlanScreen::navLogToasts() { return navLog_ ? &navLog_->toasts : nullptr; }

}  // namespace brenmoor

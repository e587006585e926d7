/*
 * Shows the flight-plan form as a grid of fields and buttons and sends it for a briefing or for
 * filing. Typing goes straight into the form object, while a button changes the form and then
 * calls changed(), which rereads the aircraft profiles and refills the fields through
 * showValues(). The content stays hidden until the first read has ended, well or badly. A request
 * takes a copy of the plan, counts itself in the status, and on its end rebuilds the view with the
 * result. Work that outlasts the tab checks a watch before it touches the tab.
 */
#include "brenmoor/plan/plan_file_widget.h"

#include <gtkmm/window.h>

#include <stdexcept>
#include <tuple>

#include "brenmoor/core/storage.h"
#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/geo/unit_conversion.h"
#include "brenmoor/tools/tool_read.h"
#include "platform/log/log.h"
#include "platform/time/clock.h"

namespace brenmoor {

namespace {

using Row = PlanFileForm::Row;

// Rows whose field is not refilled from the value: they keep what was typed.
bool keepsTyping(Row row) {
  // Typing is the only source of these three values: no button sets them and fillFromAircraft()
  // leaves them alone.
  return row == PlanFileForm::Alternate1 || row == PlanFileForm::Alternate2 || row == PlanFileForm::Remarks;
}

}  // namespace

PlanFileWidget::PlanFileWidget(PlanActionScreen& page)
    : page_(page), form_(page.storage().clock().nowMs()) {
  status_.text = fileStatusAtStart(page_.accountEmail());
  makeHeading(heading_, "Brief and File (FAA)");
  // Must come before build(), because showValues() relabels the first button of several rows and
  // expects it to exist.
  makeRows();
  grid_.set_row_spacing(4);
  grid_.set_column_spacing(8);
  grid_.set_border_width(4);
  scroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroll_.set_vexpand(true);
  scroll_.add(grid_);

  brief_.signal_clicked().connect([this] { request(false); });
  send_.signal_clicked().connect([this] { request(true); });
  bottom_.pack_start(brief_, Gtk::PACK_SHRINK);
  bottom_.pack_start(send_, Gtk::PACK_SHRINK);
  bottom_.pack_start(progress_, Gtk::PACK_SHRINK);
  bottom_.pack_start(statusIcon_, Gtk::PACK_SHRINK);

  content_.pack_start(heading_, Gtk::PACK_SHRINK);
  content_.pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  content_.pack_start(bottom_, Gtk::PACK_SHRINK);
  root_.pack_start(content_, Gtk::PACK_EXPAND_WIDGET);
  root_.show_all();
  // Hidden again after show_all(), which marks the children visible; showValues() then reveals
  // everything at once by showing this one box.
  content_.hide();
  build();
}

PlanFileWidget::~PlanFileWidget() {
  // Ended before the members go, so that a picker reset still waiting in the main loop, or a late
  // answer to a request, finds the watch ended and leaves the tab alone.
  alive_.end();
  picker_.reset();
}

// The action runs first and the refresh second, so the fields show the new value. The button is
// owned by ownedButtons_; the row keeps a plain pointer in the order of adding, and showValues()
// relies on that order when it takes a row's first button.
Gtk::Button* PlanFileWidget::addButton(Row row, const std::string& label, std::function<void()> action) {
  auto button = std::make_unique<Gtk::Button>(label);
  button->signal_clicked().connect([this, action = std::move(action)] {
    action();
    changed();
  });
  Gtk::Button* raw = button.get();
  rows_[row].buttonBox.pack_start(*raw, Gtk::PACK_SHRINK);
  rows_[row].buttons.push_back(raw);
  ownedButtons_.push_back(std::move(button));
  return raw;
}

void PlanFileWidget::makeRows() {
  const auto& info = PlanFileForm::rows();
  for (int i = 0; i < PlanFileForm::kRowCount; ++i) {
    const auto row = static_cast<Row>(i);
    RowView& shown = rows_[i];
    shown.caption.set_text(info[i].label);
    shown.caption.set_xalign(0);
    shown.caption.get_style_context()->add_class("brenmoor-secondary");
    shown.field = &fields_[i];
    shown.field->set_width_chars(18);
    shown.field->set_tooltip_text(info[i].label);
    shown.field->signal_changed().connect([this, row] {
      // Refilling a field also fires this signal. Without the guard the shown text would be read
      // back as typed: an elapsed time of 5430 s is shown as "1H30M" and would come back as 5400
      // s.
      if (filling_) return;
      // No refresh follows, so a half-typed duration such as "2H" stays in the field while the
      // form keeps its last readable value. The next showValues() puts the form's value back.
      form_.typed(row, rows_[row].field->get_text().raw());
    });
    auto* fieldBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    fieldBox->pack_start(shown.caption, Gtk::PACK_SHRINK);
    fieldBox->pack_start(*shown.field, Gtk::PACK_SHRINK);
    grid_.attach(*fieldBox, 0, i, 1, 1);
    shown.buttonBox.set_valign(Gtk::ALIGN_END);
    grid_.attach(shown.buttonBox, 1, i, 1, 1);
  }

  // The value is copied into the button's closure, since the press comes long after this function
  // has returned.
  const auto setter = [this](Row row, const std::string& label, std::string value) {
    addButton(row, label, [this, row, value] { form_.setText(row, value); });
  };
  for (const char* t : {"VFR", "IFR"}) setter(PlanFileForm::FlightRule, t, t);
  const std::vector<std::pair<const char*, const char*>> types{
      {"General Aviation", "G"}, {"Scheduled", "S"}, {"Non Scheduled", "N"}, {"Military", "M"}, {"Other", "O"}};
  for (const auto& [label, code] : types) setter(PlanFileForm::FlightType, label, code);
  setter(PlanFileForm::NumberOfAircraft, "1", "1");
  for (const char* t : {"LIGHT", "MEDIUM", "HEAVY"}) setter(PlanFileForm::WakeTurbulence, t, t);
  setter(PlanFileForm::AircraftEquipment, "S", "S");
  addButton(PlanFileForm::Departure, "Planned", [this] { form_.plannedDeparture(page_.storage().route); });
  addButton(PlanFileForm::DepartureTime, "Now", [this] { form_.setDepartureMs(page_.storage().clock().nowMs()); });
  // "Local" opens the picker; the form changes only on its confirm.
  auto local = std::make_unique<Gtk::Button>("Local");
  local->signal_clicked().connect([this] { openLocalPicker(); });
  rows_[PlanFileForm::DepartureTime].buttonBox.pack_start(*local, Gtk::PACK_SHRINK);
  rows_[PlanFileForm::DepartureTime].buttons.push_back(local.get());
  ownedButtons_.push_back(std::move(local));
  addButton(PlanFileForm::DepartureTime, "+1 Day", [this] { form_.addDays(1); });
  addButton(PlanFileForm::DepartureTime, "-1 Day", [this] { form_.addDays(-1); });
  // Starts without a label: showValues() writes the speed on it. The press computes the speed
  // again from the settings, with maritime units when none are set.
  addButton(PlanFileForm::CruisingSpeed, "", [this] {
    const auto units = page_.storage().units;
    const UnitConversion fallback(UnitConversion::kMaritime);
    form_.setText(PlanFileForm::CruisingSpeed,
                  PlanFileForm::cruisingSpeedText(page_.storage().settings.getTas(), units ? *units : fallback));
  });
  addButton(PlanFileForm::Altitude, "", [this] {
    form_.setText(PlanFileForm::Altitude, PlanFileForm::altitudeText(page_.storage().route.altitude));
  });
  setter(PlanFileForm::SurveillanceEquipment, "N", "N");
  addButton(PlanFileForm::Route, "Planned", [this] { form_.plannedRoute(page_.storage().route); });
  addButton(PlanFileForm::Destination, "Planned", [this] { form_.plannedDestination(page_.storage().route); });
  addButton(PlanFileForm::ElapsedTime, "Planned", [this] { form_.plannedElapsedTime(page_.storage().route); });
  addButton(PlanFileForm::ElapsedTime, "+1M", [this] { form_.addMinutes(PlanFileForm::ElapsedTime, 1); });
  addButton(PlanFileForm::ElapsedTime, "+15M", [this] { form_.addMinutes(PlanFileForm::ElapsedTime, 15); });
  addButton(PlanFileForm::FuelEndurance, "-15M", [this] { form_.addMinutes(PlanFileForm::FuelEndurance, -15); });
  addButton(PlanFileForm::FuelEndurance, "+15M", [this] { form_.addMinutes(PlanFileForm::FuelEndurance, 15); });
  for (const char* n : {"1", "2", "3", "4"}) setter(PlanFileForm::PeopleOnBoard, n, n);
}

// Finds a button by the label it has now, the first if several match. The speed and altitude
// buttons change their labels with the values, so they must be looked up by the current text.
Gtk::Button& PlanFileWidget::button(Row row, const std::string& label) {
  for (Gtk::Button* b : rows_.at(row).buttons) {
    if (b->get_label() == label) return *b;
  }
  throw std::out_of_range("no button " + label);
}

// Runs at the start, after each button action and around each request. A read is started every
// time, but once a list is held the values are shown at once and do not wait for it.
void PlanFileWidget::build() {
  auto latest = alive_.next();
  auto take = [this](std::optional<std::vector<Aircraft>> list) {
    ++readsDone_;
    if (list) {
      aircraft_ = std::move(list);
    } else if (!aircraft_) {
      // The form is still of use without the profiles.
      aircraft_.emplace();
      page_.toast("The aircraft profiles could not be read");
    }
    showValues();
  };
  platform::detach(readForScreen<Aircraft>(page_.storage().userDatabase().getAllAircraft(&Aircraft::fromMap),
                                           latest, take, "reading the aircraft profiles"),
                   "reading the aircraft profiles");
  if (aircraft_) showValues();
}

void PlanFileWidget::changed() { build(); }

// Needs aircraft_ to be set, which build() makes sure of before showValues() runs.
void PlanFileWidget::makeAircraftButtons() {
  std::vector<std::string> tails;
  for (const Aircraft& a : *aircraft_) tails.push_back(a.tail);
  // A press on one of these buttons comes back here through changed() while its own click handler
  // is still running. The tails are then equal, and returning early keeps that button from being
  // destroyed under its handler.
  if (tails == aircraftShown_) return;
  auto& r = rows_[PlanFileForm::AircraftId];
  // The old buttons leave the box before they are destroyed, and the row's plain pointers to them
  // are cleared along with them.
  for (auto& b : aircraftButtons_) r.buttonBox.remove(*b);
  aircraftButtons_.clear();
  r.buttons.clear();
  for (const Aircraft& a : *aircraft_) {
    auto b = std::make_unique<Gtk::Button>(a.tail);
    // Holds its own copy of the profile, because aircraft_ is replaced by each successful read.
    b->signal_clicked().connect([this, a] {
      form_.fillFromAircraft(a);
      changed();
    });
    r.buttonBox.pack_start(*b, Gtk::PACK_SHRINK);
    // The constructor's show_all() ran before this button existed, so it has to be shown by
    // itself.
    b->show();
    r.buttons.push_back(b.get());
    aircraftButtons_.push_back(std::move(b));
  }
  aircraftShown_ = std::move(tails);
}

void PlanFileWidget::showValues() {
  Storage& storage = page_.storage();
  makeAircraftButtons();
  std::tie(sunrise_, sunset_) = page_.sunTimes();

  // Holds off the change handlers while the fields are written by the program.
  filling_ = true;
  for (int i = 0; i < PlanFileForm::kRowCount; ++i) {
    const auto row = static_cast<Row>(i);
    if (keepsTyping(row)) continue;
    const std::string shown = form_.shown(row);
    // An equal text is not set again, since setting it would move the cursor of a user who is
    // typing.
    if (rows_[i].field->get_text() != shown) rows_[i].field->set_text(shown);
  }
  filling_ = false;

  const auto units = storage.units;
  const UnitConversion fallback(UnitConversion::kMaritime);
  rows_[PlanFileForm::CruisingSpeed].buttons.front()->set_label(
      PlanFileForm::cruisingSpeedText(storage.settings.getTas(), units ? *units : fallback));
  rows_[PlanFileForm::Altitude].buttons.front()->set_label(PlanFileForm::altitudeText(storage.route.altitude));
  rows_[PlanFileForm::AircraftEquipment].buttons.front()->set_label(form_.text(PlanFileForm::AircraftEquipment));
  rows_[PlanFileForm::SurveillanceEquipment].buttons.front()->set_label(
      form_.text(PlanFileForm::SurveillanceEquipment));

  progress_.set_visible(status_.busy());
  if (status_.busy()) {
    progress_.start();
  } else {
    progress_.stop();
  }
  statusIcon_.setState(status_.busy(), status_.text, status_.red);
  content_.show();
}

// Starts at the present local time, not at the form's departure time, and uses the sun times that
// showValues() fetched last. The form changes only in the confirm callback, so a cancelled picker
// leaves it as it was.
void PlanFileWidget::openLocalPicker() {
  const auto now = platform::DateTime::now(page_.storage().clock(), /*local=*/true);
  platform::ui::TimePicker::Options options;
  options.start = {now.hour(), now.minute()};
  options.sunrise = sunrise_;
  options.sunset = sunset_;
  options.confirmText = "OK";
  auto* window = dynamic_cast<Gtk::Window*>(root_.get_toplevel());
  picker_.reset();
  picker_ = std::make_unique<platform::ui::TimePicker>(
      window, options,
      [this](platform::ui::ClockTime t) {
        form_.setLocalTime(t.hour, t.minute);
        changed();
      },
      [this, alive = alive_.watch()] {
        // This callback is called by the picker itself, so destroying the picker here would pull
        // it away while it is still running. The reset waits for the main loop, and the watch
        // covers a tab that has gone by then.
        platform::postToMain([this, alive] {
          if (alive) picker_.reset();
        });
      });
  picker_->present();
}

void PlanFileWidget::request(bool file) {
  // One filing at a time: a second press while a request runs would file the plan twice.
  if (file && status_.busy()) return;
  // The plan is fixed at the press; edits made while the request runs do not reach it. The status
  // is started before build() so that the refresh already shows the spinner.
  PlanLmfs plan = form_.makeLmfs();
  auto client = page_.newRelayClient();
  status_.start();
  build();
  platform::detach(runRequest(this, alive_.watch(), std::move(client), std::move(plan), file),
                   file ? "filing the flight plan" : "asking for a briefing");
}

// Static, with the client and the plan passed by value, so the request owns what it needs and can
// finish after the tab is gone. The pointer to the tab is used only once the watch has been
// checked.
platform::Task<void> PlanFileWidget::runRequest(PlanFileWidget* self, platform::Liveness::Watch alive,
                                                std::unique_ptr<LmfsInterface> client, PlanLmfs plan, bool file) {
  if (file) {
    auto filing = client->fileFlightPlan(std::move(plan));
    co_await filing;
  } else {
    auto briefing = client->getBriefing(std::move(plan));
    co_await briefing;
  }
  // Logged before the watch is checked, so an error is recorded even when no tab is left to show
  // it.
  if (!client->error().empty()) platform::log::info("relay request ended: " + client->failureReason());
  if (!alive) co_return;
  // The count is lowered before the rebuild; otherwise the view would still show this request as
  // running.
  self->status_.end(requestResultText(*client));
  self->build();
}

}  // namespace brenmoor

/*
 * Shows one form of aircraft fields and rebuilds it after each change. build hides the page and
 * starts a read of the stored profiles; the list that comes back goes to makeContent, which
 * settles the selection and refills the rows. The selector, save and onDelete alter the setting or
 * the database first and then call build, so the form is refilled from a new read and not patched.
 * selected_ and list_ carry the state from one step to the next.
 */
#include "brenmoor/tools/aircraft_screen.h"

#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include <stdexcept>

#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/tools/tool_read.h"

namespace brenmoor {

AircraftScreen::AircraftScreen(Storage& storage)
    : storage_(storage), selector_([this](const std::string& tail) {
        selected_ = tail;
        platform::detach(storage_.settings.setAircraft(tail), "storing the chosen aircraft");
        build();
      }) {
  page_.actions().pack_start(selector_, Gtk::PACK_SHRINK);
  column_.set_border_width(10);
  for (const AircraftEntry& e : aircraftEntries()) {
    auto r = std::make_unique<Row>();
    // Only the address is kept, so the table behind aircraftEntries() must outlive the screen.
    r->entry = &e;
    r->info = std::make_unique<InfoButton>(e.tooltip);
    auto* field = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* caption = Gtk::make_managed<Gtk::Label>(e.label);
    caption->set_xalign(0);
    caption->get_style_context()->add_class("brenmoor-secondary");
    field->pack_start(*caption, Gtk::PACK_SHRINK);
    field->pack_start(r->field, Gtk::PACK_SHRINK);
    // Four fifths of the width for the field.
    auto* fieldArea = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    fieldArea->pack_start(*field, Gtk::PACK_EXPAND_WIDGET);
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    // Equal columns turn spans into fractions: the field takes 4 of 5 columns and the help button
    // the fifth.
    grid->set_column_homogeneous(true);
    grid->attach(*fieldArea, 0, 0, 4, 1);
    r->info->set_halign(Gtk::ALIGN_START);
    r->info->set_valign(Gtk::ALIGN_END);
    grid->attach(*r->info, 4, 0, 1, 1);
    column_.pack_start(*grid, Gtk::PACK_SHRINK);
    // The box already points at the row's entry widget, so rows live on the heap, where growth of
    // the vector does not move them.
    rows_.push_back(std::move(r));
  }
  save_.signal_clicked().connect([this] { platform::detach(save(), "saving an aircraft profile"); });
  delete_.signalSwiped().connect([this] { onDelete(); });
  controls_.pack_start(delete_, Gtk::PACK_SHRINK);
  controls_.pack_start(save_, Gtk::PACK_SHRINK);
  column_.pack_start(controls_, Gtk::PACK_SHRINK);
  page_.setScrollingBody(column_);
  // This has to come before build: a later show_all would bring back the selector that makeContent
  // hides when there are no profiles.
  page_.root().show_all();
  build();
}

AircraftScreen::~AircraftScreen() { alive_.end(); }

AircraftScreen::Row& AircraftScreen::row(const std::string& column) {
  for (auto& r : rows_) {
    if (column == r->entry->column) return *r;
  }
  throw std::out_of_range("no aircraft field " + column);
}

Gtk::Entry& AircraftScreen::entry(const std::string& column) { return row(column).field; }
InfoButton& AircraftScreen::info(const std::string& column) { return *row(column).info; }

void AircraftScreen::build() {
  shown_ = false;
  page_.setShown(false);
  auto latest = alive_.next();
  auto take = [this](std::optional<std::vector<Aircraft>> list) {
    // An absent result replaces the earlier list too, and still counts as a finished read.
    list_ = std::move(list);
    ++readsDone_;
    makeContent();
  };
  platform::detach(readForScreen<Aircraft>(storage_.userDatabase().getAllAircraft(&Aircraft::fromMap), latest, take,
                                           "reading the aircraft profiles"),
                   "reading the aircraft profiles");
}

void AircraftScreen::makeContent() {
  selected_ = selectAircraft(list_, storage_.settings.getAircraft(), selected_);
  const bool selectable = list_ && !list_->empty();
  selector_.set_visible(selectable);
  if (selectable) {
    std::vector<std::string> tails;
    for (const auto& a : *list_) tails.push_back(a.tail);
    selector_.setItems(tails, selected_.value_or(""));
  }
  const Aircraft shown = shownAircraft(list_, selected_);
  for (auto& r : rows_) r->field.set_text(*shown.field(r->entry->column));
  page_.setShown(true);
  shown_ = true;
}

platform::Task<void> AircraftScreen::save() {
  auto alive = alive_.watch();
  data::Row map;
  // The fields are read before the first suspension, so typing during the wait does not reach the
  // stored profile.
  for (auto& r : rows_) map[r->entry->column] = r->field.get_text().raw();
  const Aircraft aircraft = Aircraft::fromMap(map);
  auto adding = storage_.userDatabase().addAircraft(aircraft.toMap());
  // Waiting for the insert puts the profile in the database before build reads the list again.
  co_await adding;
  // The screen may have gone during the wait, so no member is touched before this test.
  if (!alive) co_return;
  // selected_ is left alone here; the saved tail reaches makeContent through the setting.
  platform::detach(storage_.settings.setAircraft(aircraft.tail), "storing the saved aircraft");
  build();
}

void AircraftScreen::onDelete() {
  if (selected_) {
    platform::detach(storage_.userDatabase().deleteAircraft(*selected_), "deleting an aircraft profile");
  }
  platform::detach(storage_.settings.setAircraft(""), "clearing the chosen aircraft");
  // makeContent hands selected_ to selectAircraft as the current choice, so the deleted tail must
  // be gone before the rebuild.
  selected_.reset();
  build();
}

}  // namespace brenmoor

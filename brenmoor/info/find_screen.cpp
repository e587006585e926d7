/*
 * Shows a search field, a result list and four mode buttons over a single query. The controls
 * change query_ and call build(), which starts the read; its answer is stored in results_, and
 * showRows() recreates the rows from it. Row handlers carry an index into rows_, so the widgets
 * and rows_ have to be cleared and refilled together. Answers arrive later, so the callbacks first
 * check through alive_ that they are still wanted.
 */
#include "brenmoor/info/find_screen.h"

#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "brenmoor/charts/chart.h"
#include "brenmoor/core/constants.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/destination/destination_factory.h"
#include "brenmoor/map/map_screen.h"
#include "brenmoor/shell/main_screen.h"
#include "platform/log/log.h"
#include "platform/ui/palette.h"
#include "platform/ui/swipe_row.h"

namespace brenmoor {

namespace {

// Dark applies to every theme other than light, and also while there is no theme notifier.
const platform::ui::Palette& _palette(const Storage& storage) {
  const bool light = storage.themeNotifier && storage.themeNotifier->value() == AppTheme::light;
  return platform::ui::Palette::of(light ? platform::ui::Brightness::Light : platform::ui::Brightness::Dark);
}

Gtk::Label* _line(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  return label;
}

}  // namespace

// A query passed in replaces the database read. The default one asks storage_ for the user
// database on each run and does not keep a reference of its own.
FindScreen::FindScreen(Storage& storage, Query query) : storage_(storage), run_(std::move(query)) {
  if (!run_) {
    run_ = [this](FindQuery q, Coordinate position) {
      return runFindQuery(std::move(q), position, storage_.userDatabase());
    };
  }
  root_.get_style_context()->add_class("brenmoor-page");
  root_.set_hexpand(true);
  root_.set_vexpand(true);
  // The main screen's bottom bar lies over the tab's bottom edge.
  root_.set_margin_bottom(Constants::bottomNavBarHeight);
  root_.set_border_width(4);

  search_.set_placeholder_text("Find");
  search_.set_tooltip_text("Find");
  search_.signal_changed().connect([this] { setSearchText(search_.get_text()); });
  root_.pack_start(search_, false, false);

  list_.set_selection_mode(Gtk::SELECTION_NONE);
  list_.set_activate_on_single_click(true);
  // The first row has nothing before it and gets no line. A row that already has its separator
  // keeps it when GTK calls this again.
  list_.set_header_func([](Gtk::ListBoxRow* row, Gtk::ListBoxRow* before) {
    if (before && !row->get_header()) row->set_header(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL));
  });
  list_.signal_row_activated().connect([this](Gtk::ListBoxRow* activated) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].row == activated) {
        openRow(static_cast<int>(i));
        return;
      }
    }
  });
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(list_);
  scroll_.set_vexpand(true);
  overlay_.add(scroll_);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.set_size_request(32, 32);
  // Keeps the root_.show_all() below from revealing the spinner, so that only build() shows it.
  spinner_.set_no_show_all(true);
  overlay_.add_overlay(spinner_);
  root_.pack_start(overlay_, true, true);

  for (int i = 0; i < 4; ++i) {
    auto* button = Gtk::make_managed<Gtk::Button>(kModes[i]);
    button->set_relief(Gtk::RELIEF_NONE);
    button->signal_clicked().connect([this, i] { setMode(i); });
    modes_.pack_start(*button, false, false);
    modeButtons_[kModes[i]] = button;
  }
  modesScroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  modesScroll_.add(modes_);
  root_.pack_start(modesScroll_, false, false);
  root_.show_all();
  // Starts the first load, so the list fills without any input.
  build();
}

FindScreen::~FindScreen() {
  if (rename_) rename_->hide();
}

// The label must be one of kModes; at() throws std::out_of_range for any other.
Gtk::Button& FindScreen::modeButton(const std::string& label) { return *modeButtons_.at(label); }

// Starts the current query; the old rows stay visible until its answer arrives. If two calls
// follow each other quickly, the first answer returns early without touching the spinner, and
// busy_ stays true until the second one is in.
void FindScreen::build() {
  auto latest = alive_.next();
  busy_ = true;
  spinner_.show();
  spinner_.start();
  auto task = run_(query_, storage_.position.coordinate());
  task.onDone([this, latest, task] {
    if (!latest.current()) {
      platform::log::debug("find: an answer that a newer query overtook is dropped");
      return;
    }
    busy_ = false;
    spinner_.stop();
    spinner_.hide();
    // A failed read leaves no results, so showRows() empties the list and does not keep rows from
    // an earlier query.
    try {
      results_ = task.get();
    } catch (const std::exception&) {
      platform::log::exception("finding destinations", std::current_exception(), true);
      results_.reset();
    }
    showRows();
  });
}

// Redraws everything from results_. The own position is read once, so all bearings and distances
// in one pass start from the same point.
void FindScreen::showRows() {
  for (auto& r : rows_) list_.remove(*r.row);  // managed: removing destroys them
  rows_.clear();
  if (!results_) return;
  const Coordinate own = storage_.position.coordinate();
  const std::uint32_t primary = _palette(storage_).primary.argb();
  for (std::size_t i = 0; i < results_->size(); ++i) {
    const DestinationPtr& d = (*results_)[i];
    if (!d) continue;
    Row r;
    r.destination = d;
    r.row = Gtk::make_managed<Gtk::ListBoxRow>();
    r.swipe = Gtk::make_managed<platform::ui::SwipeToDeleteRow>();
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    line->set_border_width(6);

    auto* icon = Gtk::make_managed<Gtk::Image>();
    auto surface = DestinationFactory::getIcon(d->type, primary);
    // Without a surface the image stays empty and the row is still built.
    if (surface) gtk_image_set_from_surface(icon->gobj(), surface->cobj());
    icon->set_valign(Gtk::ALIGN_CENTER);
    line->pack_start(*icon, false, false);

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    r.id = _line(d->locationID);
    texts->pack_start(*r.id, false, false);
    auto* second = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    if (Destination::isGps(d->type)) {
      r.edit = Gtk::make_managed<Gtk::Button>();
      r.edit->set_image_from_icon_name("document-edit-symbolic", Gtk::ICON_SIZE_BUTTON);
      r.edit->set_relief(Gtk::RELIEF_NONE);
      r.edit->set_tooltip_text("Facility Name");
      // The place this row will take in rows_, which can differ from i because null entries are
      // skipped: with results A, null, B, the row of B has i = 2 but index 1.
      const int index = static_cast<int>(rows_.size());
      r.edit->signal_clicked().connect([this, index] { editRow(index); });
      second->pack_start(*r.edit, false, false);
    }
    r.name = _line(d->facilityName + " ( " + d->type + " )");
    r.name->get_style_context()->add_class("brenmoor-secondary");
    second->pack_start(*r.name, true, true);
    texts->pack_start(*second, false, false);
    line->pack_start(*texts, true, true);

    r.go = Gtk::make_managed<Gtk::Button>(findBearingText(own, *d));
    r.go->set_relief(Gtk::RELIEF_NONE);
    r.go->set_valign(Gtk::ALIGN_CENTER);
    r.go->set_tooltip_text("Show on the map");
    const int index = static_cast<int>(rows_.size());
    r.go->signal_clicked().connect([this, index] { goToMap(index); });
    line->pack_end(*r.go, false, false);

    r.swipe->add(*line);
    r.swipe->signalDelete().connect([this, index] { deleteRow(index); });
    r.row->add(*r.swipe);
    list_.append(*r.row);
    rows_.push_back(r);
  }
  list_.show_all();
}

// Serves typed text and calls from code alike. When the field differs, set_text() raises the
// change signal, which calls this again with equal text and runs the query, so the outer call must
// return without building.
void FindScreen::setSearchText(const std::string& text) {
  if (search_.get_text() != text) {
    search_.set_text(text);  // its change comes back here
    return;
  }
  if (!rows_.empty()) scroll_.get_vadjustment()->set_value(0);
  query_.searchText = text;
  build();
}

// Mode 0 is the recent list; modes 1 to 3 are the nearest airports with a minimum length of 0,
// 2000 or 4000, so mode 2 asks for 2000. Other values are ignored. The search text is kept, and as
// runFindQuery looks at it first, a mode shows no effect there until the field is empty.
void FindScreen::setMode(int modeIndex) {
  static constexpr int kLengths[] = {0, 0, 2000, 4000};
  if (modeIndex < 0 || modeIndex > 3) return;
  query_.showRecent = modeIndex == 0;
  if (modeIndex > 0) query_.minRunwayLength = kLengths[modeIndex];
  build();
}

void FindScreen::openRow(int index) {
  // Taken before the rebuild, whose answer clears the rows this index refers to.
  const DestinationPtr d = row(index).destination;
  // The field holds the focus while the screen opened over this one is shown: the row that had it
  // is gone by the time that screen closes and the focus comes back.
  search_.grab_focus_without_selecting();
  build();
  platform::detach(MapScreen::showDestination(root_, DestinationList{d}), "the point information screen");
}

// Records the place as recent and stores it as the map centre, with the zoom that belongs to the
// current chart type. The writes are started before the switch to the map but not waited for.
void FindScreen::goToMap(int index) {
  const DestinationPtr d = row(index).destination;
  auto& settings = storage_.settings;
  platform::detach(storage_.userDatabase().addRecent(d->toMap()), "adding to the recent list");
  platform::detach(settings.setCenterLongitude(d->coordinate.longitude), "storing the map centre");
  platform::detach(settings.setCenterLatitude(d->coordinate.latitude), "storing the map centre");
  platform::detach(settings.setZoom(ChartCategory::chartTypeToZoom(settings.getChartType())), "storing the map zoom");
  MainScreen::gotoMap();
}

// Opens a modal dialog for the name; Enter in the field applies it. The handler keeps the
// destination and not the index, because the rows may be rebuilt while the dialog is open.
void FindScreen::editRow(int index) {
  const DestinationPtr d = row(index).destination;
  auto* window = dynamic_cast<Gtk::Window*>(root_.get_toplevel());
  // Assigning here destroys any earlier dialog together with its managed field, so renameField_ is
  // valid only as long as the current dialog.
  rename_ = std::make_unique<Gtk::Dialog>("Facility Name", true);
  // get_toplevel() returns the topmost ancestor even when that is not a window, hence the cast and
  // the second check.
  if (window && window->get_is_toplevel()) rename_->set_transient_for(*window);
  renameField_ = Gtk::make_managed<Gtk::Entry>();
  renameField_->set_text(d->facilityName);
  renameField_->set_activates_default(false);
  renameField_->set_margin_start(12);
  renameField_->set_margin_end(12);
  renameField_->set_margin_top(12);
  renameField_->set_margin_bottom(12);
  rename_->get_content_area()->pack_start(*renameField_, true, true);
  // Closing the dialog any other way changes nothing.
  rename_->signal_response().connect([this](int) {
    if (rename_) rename_->hide();
  });
  renameField_->signal_activate().connect([this, d] {
    const std::string name = renameField_->get_text();
    // Finds the row's present index by pointer. If the destination is no longer listed, nothing is
    // renamed and the dialog just closes.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].destination == d) {
        renameTo(static_cast<int>(i), name);
        break;
      }
    }
    rename_->hide();
  });
  rename_->show_all();
}

// Makes a new destination that differs only in its name, leaving the one that results_ and the
// rows share unchanged.
void FindScreen::renameTo(int index, const std::string& name) {
  const DestinationPtr d = row(index).destination;
  auto renamed = std::make_shared<GpsDestination>(d->locationID, d->type, name, d->coordinate);
  // Queued before the rebuild's query, so the recent list it reads already has the new name.
  platform::detach(storage_.userDatabase().addRecent(renamed->toMap()), "renaming the GPS point");
  build();
}

// The row stays until the removal has finished. Then the entry is dropped from results_ for an
// immediate redraw, and build() reads the list again. A failed removal is logged and takes the
// same path, so the reload decides what is shown in the end.
void FindScreen::deleteRow(int index) {
  const DestinationPtr d = row(index).destination;
  auto removal = storage_.userDatabase().deleteRecent(d->locationID, d->type);
  auto alive = alive_.watch();
  removal.onDone([this, alive, removal, d] {
    // Has to come before any member is used, since the screen may be gone when the removal
    // finishes.
    if (!alive) return;
    try {
      removal.get();
    } catch (const std::exception&) {
      platform::log::exception("removing from the recent list", std::current_exception(), true);
    }
    if (results_) std::erase(*results_, d);
    showRows();
    build();
  });
}

}  // namespace brenmoor

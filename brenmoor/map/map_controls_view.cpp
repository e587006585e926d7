/*
 * Builds the buttons, menus, progress bar and issues drawer that lie over the map, places them
 * when the window's size changes, and acts on their taps. A typical handler changes the screen's
 * state or a setting, starts the save without waiting for it, and refreshes what depends on the
 * change, often through build(). The two menus are filled anew from the current values each time
 * they open. fillingMenu_ tells slider changes made by code from those made by the user.
 */
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <cmath>
#include <numbers>

#include "brenmoor/core/constants.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/map/map_markers_view.h"
#include "brenmoor/map/map_screen.h"
#include "brenmoor/shell/api_key_dialog.h"
#include "platform/log/log.h"
#include "platform/ui/palette.h"

namespace brenmoor {

using map_view::radians;
using map_view::toLatLng;

namespace {

// The image is managed: the button it is set on owns it and frees it.
Gtk::Image* iconImage(const char* name) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  return image;
}

void styleRoundButton(Gtk::Button& b, const char* icon, const char* tooltip) {
  b.set_image(*iconImage(icon));
  b.set_always_show_image(true);
  b.set_tooltip_text(tooltip);
  b.get_style_context()->add_class("map-round-button");
  b.set_size_request(36, 36);
}

}  // namespace

// --- controls ---

void MapScreen::buildControls() {
  radarProgress_.set_range(0, 1);
  radarProgress_.set_draw_value(false);
  radarProgress_.set_sensitive(false);  // shows the animation; takes no input
  radarProgress_.set_halign(Gtk::ALIGN_START);
  radarProgress_.set_valign(Gtk::ALIGN_START);
  // A show_all() on a parent passes this bar by, so it appears only when shown by itself.
  radarProgress_.set_no_show_all(true);
  add_overlay(radarProgress_);
  // Overlay children stack in the order they are added: the instruments lie above the progress
  // bar, the buttons above the instruments, and the drawer, added last, above them all.
  instruments_.attach(*this);

  issuesButton_.set_halign(Gtk::ALIGN_END);
  issuesButton_.set_valign(Gtk::ALIGN_START);
  issuesButton_.set_margin_end(8);  // the disc stays whole inside the window's edge
  issuesButton_.signal_clicked().connect([this] { openIssues(); });
  add_overlay(issuesButton_);

  center_.set_halign(Gtk::ALIGN_CENTER);
  center_.set_valign(Gtk::ALIGN_END);
  center_.set_margin_bottom(8 + Constants::bottomNavBarHeight);  // above the main screen's bottom bar
  center_.get_style_context()->add_class("map-translucent-button");
  center_.signal_clicked().connect([this] {
    // The release that ends a long press can still arrive as a click. The flag, set by the gesture
    // below, swallows that one click so that tapCenter() does not run as well.
    if (centerLongPressed_) {
      centerLongPressed_ = false;
      return;
    }
    tapCenter();
  });
  centerLongPress_ = Gtk::GestureLongPress::create(center_);
  centerLongPress_->set_propagation_phase(Gtk::PHASE_TARGET);
  centerLongPress_->signal_pressed().connect([this](double, double) {
    centerLongPressed_ = true;
    longPressCenter();
  });
  add_overlay(center_);

  menu_.set_halign(Gtk::ALIGN_START);
  menu_.set_valign(Gtk::ALIGN_END);
  menu_.set_margin_start(8);
  menu_.set_margin_bottom(8 + Constants::bottomNavBarHeight);  // above the main screen's bottom bar
  menu_.signal_clicked().connect([this] { tapMenu(); });
  add_overlay(menu_);

  styleRoundButton(measure_, "applications-engineering-symbolic", "Measure distances and bearings");
  measure_.signal_clicked().connect([this] { tapMeasure(); });
  styleRoundButton(northUpButton_, "find-location-symbolic", "Press to enable track up navigation");
  // Drawn here: north-up a navigation arrow, track-up an arrow in a circle turned by the heading.
  northUpArt_.set_size_request(24, 24);
  northUpArt_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& c) {
    cairo_t* cr = c->cobj();
    const double w = northUpArt_.get_allocated_width(), h = northUpArt_.get_allocated_height();
    // Taking the button's text colour for its present state lets the drawing follow the theme and
    // the button's classes.
    const Gdk::RGBA ink = northUpButton_.get_style_context()->get_color(northUpButton_.get_state_flags());
    cairo_set_source_rgba(cr, ink.get_red(), ink.get_green(), ink.get_blue(), ink.get_alpha());
    cairo_translate(cr, w / 2, h / 2);
    // The margin of 2 leaves room for the ring's line, half of which lies outside r: a 24 by 24
    // area gives r = 10.
    const double r = std::min(w, h) / 2 - 2;
    if (!northUp_) {
      cairo_set_line_width(cr, 2);
      cairo_arc(cr, 0, 0, r, 0, 2 * std::numbers::pi);
      cairo_stroke(cr);
      // Turns only what is drawn from here on, the arrow; the ring is already stroked.
      cairo_rotate(cr, radians(storage_.positionNotifier.value().heading));
    }
    // Track-up shrinks the arrow to fit the ring: with r = 10, k is 7 and the tail corners lie
    // about 8.5 from the centre, inside the line's inner edge at 9.
    const double k = northUp_ ? r : r * 0.7;
    cairo_move_to(cr, 0, -k);
    cairo_line_to(cr, k * 0.7, k);
    cairo_line_to(cr, 0, k * 0.5);
    cairo_line_to(cr, -k * 0.7, k);
    cairo_close_path(cr);
    cairo_fill(cr);
    return true;
  });
  northUpButton_.set_image(northUpArt_);
  northUpButton_.signal_clicked().connect([this] { tapNorthUp(); });
  styleRoundButton(rubberBand_, "mail-forward-symbolic", "Enable rubber banding");
  rubberBand_.signal_clicked().connect([this] { tapRubberBanding(); });
  styleRoundButton(note_, "document-edit-symbolic", "Write a note");
  note_.signal_clicked().connect([this] { push("/notes"); });
  styleRoundButton(chartButton_, "image-x-generic-symbolic", "Select the chart type");
  chartButton_.signal_clicked().connect([this] { openChartMenu(); });
  styleRoundButton(layersButton_, "view-paged-symbolic", "Select the layers to show on the Map screen");
  layersButton_.signal_clicked().connect([this] { openLayersMenu(); });
  for (Gtk::Button* b : {&measure_, &northUpButton_, &rubberBand_, &note_, &chartButton_, &layersButton_}) {
    actionRow_.pack_start(*b, Gtk::PACK_SHRINK);
  }
  actionRow_.set_halign(Gtk::ALIGN_END);
  actionRow_.set_valign(Gtk::ALIGN_END);
  actionRow_.set_margin_end(8);
  actionRow_.set_margin_bottom(8 + Constants::bottomNavBarHeight);  // above the main screen's bottom bar
  add_overlay(actionRow_);

  layersMenu_.set_relative_to(layersButton_);
  layersMenu_.add(layersBox_);
  chartMenu_.set_relative_to(chartButton_);
  chartMenu_.add(chartBox_);

  drawerRevealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
  drawerRevealer_.set_halign(Gtk::ALIGN_END);
  drawerRevealer_.set_valign(Gtk::ALIGN_FILL);
  drawerRevealer_.add(drawer_);
  drawer_.set_size_request(320, -1);
  drawerRevealer_.set_reveal_child(false);
  add_overlay(drawerRevealer_);

  // The controls' own look over the map: translucent round buttons in the theme's colours, red
  // while a mode is on, and the issues sign on a black disc.
  auto provider = Gtk::CssProvider::create();
  // load_from_data() throws when the sheet does not parse. That costs the controls their look
  // only, so it is logged and the set-up goes on.
  try {
    provider->load_from_data(platform::ui::mapControlsCss(brightness()));
  } catch (const Glib::Error& e) {
    platform::log::warning("the map's style sheet: " + std::string(e.what()));
  }
  // A provider added to a style context works for that widget alone and not for its children, so
  // each button needs it. The raised priority puts it ahead of sheets at the application's level.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&measure_, &northUpButton_, &rubberBand_, &note_, &chartButton_,
                                                       &layersButton_, &center_, &menu_, &issuesButton_}) {
    w->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  menu_.get_style_context()->add_class("map-translucent-button");

  // The tooltip given above fits north-up only; these two bring tooltip and colours in line with
  // the current state.
  updateNorthUpButton();
  updateToggleColours();
}

void MapScreen::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Overlay::on_size_allocate(allocation);
  // Needs the size that the base class has just stored, so it cannot come first.
  placeOverlays();
  handleEvent();
}

void MapScreen::placeOverlays() {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  if (w <= 0 || h <= 0) return;
  const double s = Constants::screenHeightForInstruments(WindowMetrics{w, h, 0});
  const int top = static_cast<int>(s);
  // A changed margin or size request queues another layout pass, which leads back here; setting
  // them only on a difference lets the layout settle. In a window of 1200 by 800 the progress bar
  // is 400 wide and the drawer keeps 100 free above and 80 below.
  if (issuesButton_.get_margin_top() != top) issuesButton_.set_margin_top(top);
  if (radarProgress_.get_margin_top() != top + 20) radarProgress_.set_margin_top(top + 20);
  radarProgress_.set_margin_start(10);
  const int pw = static_cast<int>(w / 3);
  int cw = 0, ch = 0;
  radarProgress_.get_size_request(cw, ch);
  if (cw != pw || ch != 30) radarProgress_.set_size_request(pw, 30);
  const int dt = static_cast<int>(h / 8), db = static_cast<int>(h / 10);
  if (drawerRevealer_.get_margin_top() != dt) drawerRevealer_.set_margin_top(dt);
  if (drawerRevealer_.get_margin_bottom() != db) drawerRevealer_.set_margin_bottom(db);
}

void MapScreen::updateNorthUpButton() {
  // The tooltip names what the next press does, not the present mode. The drawing reads northUp_
  // as it paints, so it needs a redraw.
  northUpButton_.set_tooltip_text(northUp_ ? "Press to enable track up navigation"
                                            : "Press to enable North up navigation");
  northUpArt_.queue_draw();
}

void MapScreen::updateToggleColours() {
  auto mark = [](Gtk::Button& b, bool on) {
    auto ctx = b.get_style_context();
    if (on) {
      ctx->add_class("map-button-active");
    } else {
      ctx->remove_class("map-button-active");
    }
  };
  mark(measure_, ruler_.active);
  // The setting is read only once the settings are initialised; until then the button counts as
  // off.
  mark(rubberBand_, storage_.settings.isInitialised() && storage_.settings.isRubberBanding());
}

void MapScreen::tapMeasure() {
  if (ruler_.active) {
    ruler_.init();
  } else {
    ruler_.start();
  }
}

void MapScreen::tapNorthUp() {
  // Flipped first, since the save, the tooltip and build() all work from the new value.
  northUp_ = !northUp_;
  platform::detach(storage_.settings.setNorthUp(northUp_), "storing north up");
  updateNorthUpButton();
  build();
}

void MapScreen::tapRubberBanding() {
  platform::detach(storage_.settings.setRubberBanding(!storage_.settings.isRubberBanding()),
                   "storing the route's rubber band");
  // Reads the setting back straight away, so the setter has to make the new value readable before
  // its save finishes.
  updateToggleColours();
  makeWaypointMarkers();
}

void MapScreen::tapCenter() {
  const GeoPosition& p = storage_.position;
  // Keeps the zoom the camera has now; a long press makes the same move but goes to chartMaxZoom_.
  map_.controller().move(toLatLng(p.coordinate()), map_.controller().camera().zoom, followRotation(p, northUp_));
}

void MapScreen::longPressCenter() {
  const GeoPosition& p = storage_.position;
  map_.controller().move(toLatLng(p.coordinate()), chartMaxZoom_, followRotation(p, northUp_));
}

void MapScreen::tapMenu() {
  if (storage_.settings.shouldShowReview() && Constants::shouldShouldReview) {
    // The review request is switched off in this product.
  }
  if (hooks_.openDrawer) hooks_.openDrawer();
}

// --- layers menu ---

void MapScreen::buildLayersMenu() {
  // get_children() returns a list of its own, so rows can be removed and deleted while it is
  // walked. sliders_ points into these rows and has to be cleared along with them.
  for (Gtk::Widget* child : layersBox_.get_children()) {
    layersBox_.remove(*child);
    delete child;
  }
  sliders_.clear();
  // While this is set the sliders' handlers return at once, so filling the menu does not count as
  // a user's change.
  fillingMenu_ = true;
  const auto& ns = layers_.names();
  for (std::size_t i = 0; i < ns.size(); ++i) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_size_request(-1, 48);
    auto* nameBox = Gtk::make_managed<Gtk::EventBox>();
    auto* name = Gtk::make_managed<Gtk::Label>();
    name->set_text(ns[i]);
    name->set_xalign(0);
    name->set_size_request(100, -1);
    nameBox->add(*name);
    // A tap on the row outside its slider closes the menu.
    nameBox->signal_button_release_event().connect([this](GdkEventButton*) {
      closeMenus();
      return true;
    });
    auto* slider = Gtk::make_managed<Gtk::Scale>(Gtk::ORIENTATION_HORIZONTAL);
    slider->set_range(0, 1);
    slider->set_increments(0.25, 0.25);
    slider->set_draw_value(false);
    slider->set_size_request(200, -1);
    for (double m : {0.0, 0.25, 0.5, 0.75, 1.0}) slider->add_mark(m, Gtk::POS_BOTTOM, "");
    slider->set_value(layers_.values()[i]);
    // The index i is shared by names(), values() and sliders_, so rows must be added in the order
    // of the names, with none left out.
    slider->signal_value_changed().connect([this, i, slider] {
      if (fillingMenu_) return;
      onSlider(i, slider->get_value());
    });
    row->pack_start(*nameBox, Gtk::PACK_SHRINK);
    row->pack_start(*slider, Gtk::PACK_EXPAND_WIDGET);
    layersBox_.pack_start(*row, Gtk::PACK_SHRINK);
    sliders_.push_back(slider);
  }
  layersBox_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  auto* key = Gtk::make_managed<Gtk::Button>("Overlay API key…");
  key->set_relief(Gtk::RELIEF_NONE);
  key->signal_clicked().connect([this] {
    closeMenus();
    openApiKeyDialog();
  });
  layersBox_.pack_start(*key, Gtk::PACK_SHRINK);
  layersBox_.set_border_width(8);
  layersBox_.show_all();
  fillingMenu_ = false;
}

void MapScreen::openLayersMenu() {
  chartMenu_.popdown();
  // Filled before it pops up, so that the sliders start at the opacities now in force.
  buildLayersMenu();
  layersMenu_.popup();
}

bool MapScreen::layersMenuOpen() const { return layersMenu_.get_visible(); }

void MapScreen::closeMenus() {
  layersMenu_.popdown();
  chartMenu_.popdown();
}

void MapScreen::onSlider(std::size_t index, double value) {
  const double snapped = snapOpacity(value);
  // set_value() emits the change signal at once and would enter this method again; fillingMenu_
  // stops that in the slider's handler.
  if (index < sliders_.size() && sliders_[index]->get_value() != snapped) {
    // The slider shows the step it acts on; that correction is no new change.
    fillingMenu_ = true;
    sliders_[index]->set_value(snapped);
    fillingMenu_ = false;
  }
  const auto effects = layers_.setFromSlider(index, snapped);
  // A drag that stays within one step ends here, without a save or a rebuild.
  if (!effects.changed) return;

  if (effects.resetTrack) storage_.gpsRecorder.reset();
  if (effects.saveTrack) {
    platform::detach(storage_.settings.setDocumentPage("User Docs"), "storing the documents page");
    // The track is written in the background and the screen may be gone by the time that ends, so
    // the callback checks the watch before it touches any member. get() rethrows a failed save;
    // only a successful one closes the menu and opens the documents.
    auto alive = alive_.watch();
    auto saved = storage_.gpsRecorder.saveKml();
    saved.onDone([this, alive, saved] {
      if (!alive) return;
      try {
        saved.get();
      } catch (const std::exception&) {
        platform::log::exception("saving the track", std::current_exception(), true);
        return;  // not written: the menu stays open
      }
      closeMenus();
      push("/documents");
    });
  }
  // Runs without waiting for the track to be written, and after setFromSlider(), so that the new
  // values are the ones stored and built from.
  platform::detach(storage_.settings.setLayersOpacity(layers_.values()), "storing the layers");
  build();
  platform::detach(storage_.settings.setAudibleAlertsEnabled(effects.audibleAlerts), "storing the audible alerts");
}

// --- chart menu ---

void MapScreen::buildChartMenu() {
  for (Gtk::Widget* child : chartBox_.get_children()) {
    chartBox_.remove(*child);
    delete child;
  }
  for (const std::string& type : chartTypes_) {
    auto* b = Gtk::make_managed<Gtk::Button>();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* check = Gtk::make_managed<Gtk::Image>();
    check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
    // The mark is made transparent instead of being left out, so it keeps its space and the labels
    // line up.
    check->set_opacity(type == chartType_ ? 1.0 : 0.0);
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_text(type);
    label->set_xalign(0);
    row->pack_start(*check, Gtk::PACK_SHRINK);
    row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    b->add(*row);
    b->set_relief(Gtk::RELIEF_NONE);
    // The type is captured by value, so each button's handler keeps its own copy of the text.
    b->signal_clicked().connect([this, type] { selectChartType(type); });
    chartBox_.pack_start(*b, Gtk::PACK_SHRINK);
  }
  chartBox_.set_border_width(6);
  chartBox_.show_all();
}

void MapScreen::openChartMenu() {
  layersMenu_.popdown();
  buildChartMenu();
  chartMenu_.popup();
}

void MapScreen::selectChartType(const std::string& type) {
  // When a menu button was clicked, type refers to the string inside its handler. Closing the menu
  // only hides the buttons; deleting them here would leave type dangling for the lines below.
  closeMenus();
  chartType_ = type;
  platform::detach(storage_.settings.setChartType(type), "storing the chart type");
  build();
}

// --- overlay key ---

void MapScreen::openApiKeyDialog() {
  // The cast gives null while the screen is not inside a window, and the dialog is then made with
  // a null parent.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  auto alive = alive_.watch();
  // Replaces, and so destroys, a dialog left from before. Its callback can come after the screen
  // is gone, hence the watch.
  apiKeyDialog_ = std::make_unique<ApiKeyDialog>(window, storage_.settings, [this, alive](const std::string& key) {
    if (!alive) return;
    setOverlayApiKey(key);
  });
  apiKeyDialog_->present();
}

// --- issues ---

void MapScreen::warningListen() {
  issuesButton_.setShow(storage_.warningNotifier.value());
  IssueFlags f;
  f.gpsPermissionDenied = storage_.gpsPermissionDenied;
  f.gpsDisabled = storage_.gpsDisabled;
  f.dataMissing = storage_.chartsMissing;
  f.dataExpired = storage_.chartsExpired;
  // Until the settings are initialised the terms count as signed, and isSigned() is not called.
  f.termsSigned = !storage_.settings.isInitialised() || storage_.settings.isSigned();
  f.noGpsLock = storage_.positionLost;
  drawer_.setFlags(f);
}

void MapScreen::openIssues() {
  // Brings the flags up to date first, so the drawer slides in with the current issues.
  warningListen();
  drawerRevealer_.set_reveal_child(true);
}

void MapScreen::closeIssues() { drawerRevealer_.set_reveal_child(false); }

}  // namespace brenmoor

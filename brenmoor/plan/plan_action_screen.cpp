/*
 * Builds the page, keeps one tab in it at a time and gives the tabs what they share: toasts, the
 * routes list, relay clients, the route finder, the account and the sun times. The constructor
 * nests the widgets up to toasts_ and ends by choosing tab 0; select destroys the old tab before
 * it makes the next. The posted close of the routes list asks alive_ before it touches the page,
 * and the destructor ends alive_ before anything else.
 */
#include "brenmoor/plan/plan_action_screen.h"

#include <gtkmm/cssprovider.h>
#include <pangomm/attrlist.h>

#include "brenmoor/core/storage.h"
#include "brenmoor/geo/twilight_calculator.h"
#include "brenmoor/plan/plan_create_widget.h"
#include "brenmoor/plan/plan_file_widget.h"
#include "brenmoor/plan/plan_load_save_widget.h"
#include "brenmoor/plan/plan_manage_widget.h"
#include "brenmoor/plan/recent_routes_dialog.h"
#include "platform/log/log.h"
#include "platform/ui/navigator.h"

namespace brenmoor {

namespace {

Glib::RefPtr<Gtk::CssProvider> statusColours() {
  static const auto provider = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data(".brenmoor-status-red { color: #e53935; } .brenmoor-status-ok { color: #43a047; }");
    return p;
  }();
  return provider;
}

}  // namespace

void makeHeading(Gtk::Label& label, const std::string& text) {
  // set_text takes the text literally, so an "&" in a heading needs no escaping as it would in
  // markup.
  label.set_text(text);
  label.set_xalign(0);
  // The attributes get no start or end index and so cover the whole text, whatever its length.
  Pango::AttrList attrs;
  auto weight = Pango::Attribute::create_attr_weight(static_cast<Pango::Weight>(800));
  attrs.insert(weight);
  auto size = Pango::Attribute::create_attr_scale(1.3);
  attrs.insert(size);
  label.set_attributes(attrs);
}

RequestStatusIcon::RequestStatusIcon() : InfoButton("") {
  // A provider added to a style context serves that widget alone, so each icon adds the shared one
  // for itself.
  get_style_context()->add_provider(statusColours(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void RequestStatusIcon::setState(bool busy, const std::string& text, bool red) {
  auto style = get_style_context();
  // Both classes go first, or an icon that turns from red to the check would carry both colours.
  style->remove_class("brenmoor-status-red");
  style->remove_class("brenmoor-status-ok");
  setText(text);
  set_tooltip_text(text);
  if (busy) {
    kind_.clear();
    hide();
    return;
  }
  // red counts only together with a text; an empty text gives the green check whatever red says.
  if (!text.empty()) {
    kind_ = "information";
    set_image_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_BUTTON);
    if (red) style->add_class("brenmoor-status-red");
  } else {
    kind_ = "check";
    set_image_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
    style->add_class("brenmoor-status-ok");
  }
  show();
}

PlanActionScreen::PlanActionScreen(Storage& storage, PlanActionServices services)
    : storage_(storage), services_(std::move(services)) {
  tabArea_.set_border_width(10);
  tabArea_.set_vexpand(true);
  tabArea_.set_hexpand(true);
  column_.pack_start(tabArea_, Gtk::PACK_EXPAND_WIDGET);

  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    tabButtons_[i] = std::make_unique<Gtk::Button>(kTabs[i]);
    tabButtons_[i]->set_relief(Gtk::RELIEF_NONE);
    // i is captured by value, as the loop variable has gone by the time of a click.
    tabButtons_[i]->signal_clicked().connect([this, i] { select(static_cast<int>(i)); });
    buttonRow_.pack_start(*tabButtons_[i], Gtk::PACK_SHRINK);
  }
  buttonRow_.set_halign(Gtk::ALIGN_END);
  buttonRow_.set_hexpand(true);
  buttonScroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  buttonScroll_.set_propagate_natural_height(true);
  buttonScroll_.add(buttonRow_);
  column_.pack_start(buttonScroll_, Gtk::PACK_SHRINK);

  page_.body().pack_start(column_, Gtk::PACK_EXPAND_WIDGET);
  // The recent routes cover the whole page, title bar included; toasts stand above everything.
  overlay_.add(page_.root());
  toasts_.add(overlay_);
  // Comes before select(0) because show_all would also show what a tab keeps hidden inside it;
  // select shows only the tab's outer widget.
  toasts_.show_all();
  select(0);
}

PlanActionScreen::~PlanActionScreen() {
  // Ended first, so that a call still waiting in the main loop finds the page gone. The list and
  // the tab then go while the page's other members still exist.
  alive_.end();
  routesDialog_.reset();
  tab_.reset();
}

bool PlanActionScreen::onBack() {
  // An open routes list takes the back step for itself; only without one is the step left to the
  // caller.
  if (routesDialog_) {
    closeRecentRoutes();
    return true;
  }
  return false;
}

void PlanActionScreen::select(int index) {
  // An index out of range leaves the present tab as it is. The present tab's own index is not an
  // exception: it is made anew.
  if (index < 0 || index >= static_cast<int>(kTabs.size())) return;
  selected_ = index;
  // The widget leaves its container before the tab that owns it is destroyed.
  if (tab_) tabArea_.remove(tab_->widget());
  tab_.reset();
  switch (index) {
    case 0:
      tab_ = std::make_unique<PlanLoadSaveWidget>(*this);
      break;
    case 1:
      tab_ = std::make_unique<PlanCreateWidget>(*this);
      break;
    case 2:
      tab_ = std::make_unique<PlanFileWidget>(*this);
      break;
    // Only index 3 gets here, after the range test above.
    default:
      tab_ = std::make_unique<PlanManageWidget>(*this);
      break;
  }
  tabArea_.pack_start(tab_->widget(), Gtk::PACK_EXPAND_WIDGET);
  tab_->widget().show();
}

void PlanActionScreen::closePage() {
  auto* nav = navigator();
  // Pops only while this page is on top, so that a late result does not close another screen that
  // was opened over it.
  if (nav && nav->top() == this) nav->pop();
}

void PlanActionScreen::toast(const std::string& text) { toasts_.showToast(text); }

void PlanActionScreen::showRecentRoutes(std::vector<LmfsRoute> routes) {
  // At most one list is open: an earlier one is removed before its pointer is overwritten.
  closeRecentRoutes();
  routesDialog_ = std::make_unique<RecentRoutesDialog>(routes, [this] {
    // Not from inside the close button's own handler.
    platform::postToMain([alive = alive_.watch(), this] {
      // The page may have gone before the main loop gets here, so the watch is asked before this
      // is used.
      if (alive) closeRecentRoutes();
    });
  });
  overlay_.add_overlay(*routesDialog_);
}

void PlanActionScreen::closeRecentRoutes() {
  if (!routesDialog_) return;
  static_cast<Gtk::Container&>(overlay_).remove(*routesDialog_);
  routesDialog_.reset();
}

std::unique_ptr<LmfsInterface> PlanActionScreen::newRelayClient() const {
  if (services_.relayHttp) return std::make_unique<LmfsInterface>(storage_.settings, *services_.relayHttp);
  return std::make_unique<LmfsInterface>(storage_.settings);
}

RouteFinder PlanActionScreen::newRouteFinder() const {
  if (services_.routeFinder) return services_.routeFinder();
  return RouteFinder(storage_.settings);
}

std::string PlanActionScreen::accountEmail() const {
  // Asks for the state first, where LmfsInterface::readEmail catches the exception; both give ""
  // while the settings are not loaded.
  if (!storage_.settings.isInitialised()) return {};
  return storage_.settings.getEmail();
}

std::pair<platform::ui::ClockTime, platform::ui::ClockTime> PlanActionScreen::sunTimes() const {
  const auto twilight = TwilightCalculator::calculateTwilight(storage_.position.latitude,
                                                              storage_.position.longitude, storage_.clock());
  const auto clockOf = [](const std::optional<platform::DateTime>& t, platform::ui::ClockTime fallback) {
    // Each event falls back by itself: no sunrise and a sunset at 20:15 give 06:00 and 20:15.
    if (!t) return fallback;
    const auto shifted = t->toUtc();  // its fields read the local clock time of the event
    return platform::ui::ClockTime{shifted.hour(), shifted.minute()};
  };
  return {clockOf(twilight.sunrise, {6, 0}), clockOf(twilight.sunset, {18, 0})};
}

// These four give null while another tab is shown, and the pointer holds only until the next
// select.
PlanLoadSaveWidget* PlanActionScreen::loadSave() { return dynamic_cast<PlanLoadSaveWidget*>(tab_.get()); }
PlanCreateWidget* PlanActionScreen::create() { return dynamic_cast<PlanCreateWidget*>(tab_.get()); }
PlanFileWidget* PlanActionScreen::file() { return dynamic_cast<PlanFileWidget*>(tab_.get()); }
PlanManageWidget* PlanActionScreen::manage() { return dynamic_cast<PlanManageWidget*>(tab_.get()); }

}  // namespace brenmoor

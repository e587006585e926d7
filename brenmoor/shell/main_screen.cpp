/*
 * Builds the main screen as a Handy flap: the drawer is the flap, and the current tab with the
 * bottom bar laid over it is the content. Tab changes from the buttons, the back key, gotoMap and
 * gotoPlate all go through mOnItemTapped to showTab, which builds a fresh tab and retires the old
 * one. Back handling decides by selectedIndex_ and isDrawerOpen_. The storage's receivers start in
 * the constructor, follow the window's life cycle while the screen lives and stop in the
 * destructor.
 */
#include "brenmoor/shell/main_screen.h"

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>
#include <handy.h>

#include <filesystem>

#include "brenmoor/core/constants.h"
#include "brenmoor/info/find_screen.h"
#include "brenmoor/map/map_screen.h"
#include "brenmoor/plan/plan_screen.h"
#include "brenmoor/plates/plate_screen.h"
#include "brenmoor/shell/build_version.h"
#include "platform/log/log.h"
#include "platform/ui/toast.h"

namespace brenmoor {

namespace {

// The main screen built last, or null. It does not own the screen; the constructor sets it and the
// destructor clears it, so the static functions can reach the screen without a pointer to it.
MainScreen* _current = nullptr;

struct _TabItem {
  const char* label;
  const char* tooltip;
  const char* icon;
};

// The position in this table is the tab index, so the order must match kMapTab to kFindTab: entry
// 2, "PLAN", is kPlanTab.
constexpr std::array<_TabItem, MainScreen::kTabCount> _tabItems{{
    {"MAP", "View the maps and overlays", "find-location-symbolic"},
    {"PLATE", "Look at approach plates, airport diagrams, CSUP, Minimums, etc.", "accessories-dictionary-symbolic"},
    {"PLAN", "Create a flight plan", "mark-location-symbolic"},
    {"FIND", "Search for Airports, NavAids, etc.", "system-search-symbolic"},
}};

}  // namespace

// An index that is not PLATE, PLAN or FIND gives the map. The map's menu callback keeps a
// reference to the owner, so the tab must not outlive the main screen.
std::unique_ptr<platform::ui::Screen> makeMainTab(int index, ShellContext& context, MainScreen& owner) {
  if (index == MainScreen::kPlateTab) return makePlateTab(context.storage);
  if (index == MainScreen::kPlanTab) return std::make_unique<PlanScreen>(context.storage, context.navigator);
  if (index == MainScreen::kFindTab) return std::make_unique<FindScreen>(context.storage);
  return makeMapTab(context.storage, [&owner] { owner.openDrawer(); });
}

MainScreen::MainScreen(ShellContext& context) : context_(context), root_(Gtk::ORIENTATION_VERTICAL) {
  _current = this;
  root_.get_style_context()->add_class("brenmoor-main");

  body_.set_hexpand(true);
  body_.set_vexpand(true);
  content_.add(body_);
  buildBottomBar();
  buildDrawer();

  flap_ = hdy_flap_new();
  HdyFlap* flap = HDY_FLAP(flap_);
  hdy_flap_set_content(flap, GTK_WIDGET(content_.gobj()));
  hdy_flap_set_flap(flap, GTK_WIDGET(drawer_.gobj()));
  // Always folded, the drawer slides over the content instead of taking width from it. Being
  // modal, it can also be closed by a click outside it.
  hdy_flap_set_fold_policy(flap, HDY_FLAP_FOLD_POLICY_ALWAYS);
  hdy_flap_set_modal(flap, TRUE);
  // The drawer opens only from the map's "Menu" button.
  hdy_flap_set_swipe_to_open(flap, FALSE);
  // A new HdyFlap reveals its flap by default, so without this the drawer would be open at the
  // start.
  hdy_flap_set_reveal_flap(flap, FALSE);
  // The flag follows the flap's own property rather than openDrawer and closeDrawer, because a
  // modal flap can also close itself. onBack would otherwise try to close a drawer that is already
  // shut.
  g_signal_connect(flap_, "notify::reveal-flap", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer self) {
                     static_cast<MainScreen*>(self)->isDrawerOpen_ = hdy_flap_get_reveal_flap(HDY_FLAP(object));
                   }),
                   this);
  gtk_widget_set_hexpand(flap_, TRUE);
  gtk_widget_set_vexpand(flap_, TRUE);
  gtk_box_pack_start(GTK_BOX(root_.gobj()), flap_, TRUE, TRUE, 0);
  root_.show_all();
  drawer_.show_all();

  showTab();

  // The version of the build description, once read; "Unknown" until then.
  version_.set_text(std::string("Version: ") + kUnknownVersion);
  // An empty assets directory would turn the path into one relative to the working directory, so
  // nothing is read and the text stays "Unknown".
  if (!context_.assetsDir.empty()) {
    auto reading = readBuildVersion((std::filesystem::path(context_.assetsDir) / kBuildDescriptionFile).string());
    // The read may finish after the screen is gone. The watch is tested before anything reached
    // through "this" is used, and the copy of the task gives the callback its result.
    reading.onDone([alive = alive_.watch(), reading, this] {
      if (!alive) return;
      version_.set_text("Version: " + reading.get());
    });
  }

  context_.storage.startIO();
  if (context_.lifecycle) {
    lifecycleListener_ = context_.lifecycle->addListener([this] { onLifecycle(); });
  }
}

// The life cycle listener goes first, so that no change to Resumed can start the receivers again
// after stopIO. The idle handler and the flap's signal carry "this" and are cut off as well. The
// tab's widget leaves body_ before the tab that provides it is destroyed.
MainScreen::~MainScreen() {
  lifecycleListener_.reset();
  context_.storage.stopIO();
  // A newer main screen may already have registered itself; its pointer must survive the end of
  // this one.
  if (_current == this) _current = nullptr;
  disposeOldTabs_.disconnect();
  if (exitDialog_) exitDialog_->hide();
  g_signal_handlers_disconnect_by_data(flap_, this);
  if (tab_) body_.remove(tab_->widget());
  tab_.reset();
  oldTabs_.clear();
}

Gtk::Widget& MainScreen::widget() { return root_; }

// Every state other than Resumed stops the receivers. Without a life cycle in the context this is
// not called, and they run until the destructor.
void MainScreen::onLifecycle() {
  if (context_.lifecycle->value() == platform::ui::LifecycleState::Resumed) {
    context_.storage.startIO();
  } else {
    context_.storage.stopIO();
  }
}

void MainScreen::buildBottomBar() {
  bottomBar_.get_style_context()->add_class("brenmoor-bottom-bar");
  bottomBar_.set_homogeneous(true);
  // Filling the width but aligned to the end, the bar covers just the bottom strip of the overlay
  // and leaves the rest of the tab open to clicks.
  bottomBar_.set_halign(Gtk::ALIGN_FILL);
  bottomBar_.set_valign(Gtk::ALIGN_END);
  bottomBar_.set_size_request(-1, Constants::bottomNavBarHeight);
  for (int i = 0; i < kTabCount; ++i) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(_tabItems[i].icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    icon->set_pixel_size(24);
    auto* label = Gtk::make_managed<Gtk::Label>(_tabItems[i].label);
    // The constructor's show_all would otherwise reveal all four captions; showTab alone decides
    // which one is visible.
    label->set_no_show_all(true);
    box->pack_start(*icon, false, false);
    box->pack_start(*label, false, false);
    button->add(*box);
    button->set_tooltip_text(_tabItems[i].tooltip);
    button->set_relief(Gtk::RELIEF_NONE);
    button->signal_clicked().connect([this, i] { mOnItemTapped(i); });
    bottomBar_.pack_start(*button, true, true);
    // These pointers do not own anything: the managed widgets belong to bottomBar_ and stay valid
    // while it holds them.
    tabButtons_[i] = button;
    tabLabels_[i] = label;
  }
  content_.add_overlay(bottomBar_);
}

void MainScreen::buildDrawer() {
  drawer_.set_orientation(Gtk::ORIENTATION_VERTICAL);
  drawer_.set_spacing(4);
  drawer_.set_size_request(280, -1);
  drawer_.get_style_context()->add_class("brenmoor-drawer");

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  header->set_margin_top(16);
  header->set_margin_start(16);
  header->set_margin_end(8);
  header->set_margin_bottom(12);
  auto* logo = Gtk::make_managed<Gtk::Image>();
  const auto logoPath = std::filesystem::path(context_.assetsDir) / "images" / "logo.png";
  std::error_code ec;
  // The error_code overload makes a failed lookup count as "not there" instead of throwing. A file
  // that exists but cannot be decoded ends in the catch below, with the same icon.
  if (!context_.assetsDir.empty() && std::filesystem::exists(logoPath, ec)) {
    try {
      // The aspect ratio is kept within 48 by 48, so a 200 by 100 picture becomes 48 by 24. The
      // size request below still reserves the full square, which keeps the titles in place.
      logo->set(Gdk::Pixbuf::create_from_file(logoPath.string(), 48, 48, true));
    } catch (const Glib::Error& e) {
      platform::log::warning("reading the logo: " + std::string(e.what()));
      logo->set_from_icon_name("airplane-mode-symbolic", Gtk::ICON_SIZE_DIALOG);
    }
  } else {
    logo->set_from_icon_name("airplane-mode-symbolic", Gtk::ICON_SIZE_DIALOG);
  }
  logo->set_size_request(48, 48);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = Gtk::make_managed<Gtk::Label>("Tarlow");
  title->set_halign(Gtk::ALIGN_START);
  title->get_style_context()->add_class("title-3");
  version_.set_halign(Gtk::ALIGN_START);
  version_.get_style_context()->add_class("brenmoor-secondary");
  titles->pack_start(*title, false, false);
  titles->pack_start(version_, false, false);
  drawerExit_.set_image_from_icon_name("application-exit-symbolic", Gtk::ICON_SIZE_BUTTON);
  drawerExit_.set_relief(Gtk::RELIEF_NONE);
  drawerExit_.set_tooltip_text("Show the introduction");
  drawerExit_.set_valign(Gtk::ALIGN_CENTER);
  drawerExit_.signal_clicked().connect([this] { exitToIntroduction(); });
  header->pack_start(*logo, false, false);
  header->pack_start(*titles, true, true);
  header->pack_end(drawerExit_, false, false);
  drawer_.pack_start(*header, false, false);

  entries_.push_back({"Download", "folder-download-symbolic", "/download", nullptr});
  entries_.push_back({"Documents", "folder-documents-symbolic", "/documents", nullptr});
  entries_.push_back({"Aircraft", "airplane-mode-symbolic", "/aircraft", nullptr});
  entries_.push_back({"Check Lists", "object-select-symbolic", "/checklists", nullptr});
  entries_.push_back({"W&B", "view-dual-symbolic", "/wnb", nullptr});
  if (Constants::shouldShowDonation) entries_.push_back({"Donate", "emblem-favorite-symbolic", "", nullptr});

  // The buttons are owned by entries_, not by the drawer, so that drawerEntry can hand them out.
  // The click handlers copy the route and keep no reference into the vector.
  for (auto& entry : entries_) {
    entry.button = std::make_unique<Gtk::Button>();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(entry.icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    auto* label = Gtk::make_managed<Gtk::Label>(entry.label);
    label->set_halign(Gtk::ALIGN_START);
    row->pack_start(*icon, false, false);
    row->pack_start(*label, true, true);
    entry.button->add(*row);
    entry.button->set_relief(Gtk::RELIEF_NONE);
    entry.button->set_margin_start(8);
    entry.button->set_margin_end(8);
    const std::string route = entry.route;
    if (!route.empty()) {
      // An entry whose screen is not built yet is shown, but cannot be chosen.
      entry.button->set_sensitive(context_.hasRoute(route));
      entry.button->signal_clicked().connect([this, route] {
        // Closed first, so the drawer is not still open when the user comes back from the pushed
        // screen.
        closeDrawer();
        if (context_.navigator) platform::detach(context_.navigator->push(route), "the screen " + route);
      });
    } else {
      // The donation page; the drawer stays open.
      entry.button->signal_clicked().connect([this] {
        // With no site set there is no address to open, so a toast says so instead.
        if (std::string(shell_links::kMakerSite).empty()) {
          platform::ui::showToast(root_, shell_links::kNotSet);
        } else if (context_.openUrl) {
          context_.openUrl(std::string(shell_links::kMakerSite) + shell_links::kDonatePath);
        }
      });
    }
    drawer_.pack_start(*entry.button, false, false);
  }
}

// Returns the first entry with exactly this label, or null. "Donate" is found only when
// Constants::shouldShowDonation is on.
Gtk::Button* MainScreen::drawerEntry(const std::string& label) {
  for (auto& entry : entries_) {
    if (entry.label == label) return entry.button.get();
  }
  return nullptr;
}

std::vector<std::string> MainScreen::drawerLabels() const {
  std::vector<std::string> labels;
  for (const auto& entry : entries_) labels.push_back(entry.label);
  return labels;
}

// Replaces the tab even when the index has not changed, so choosing the current tab again builds
// it anew.
void MainScreen::showTab() {
  if (tab_) {
    // A tab may switch tabs from inside its own handler: it goes on the next turn of the loop.
    body_.remove(tab_->widget());
    oldTabs_.push_back(std::move(tab_));
    // One idle handler serves all switches made before it runs: going from MAP to PLATE to PLAN in
    // one turn leaves two tabs in oldTabs_ and a single clearing. Returning false disconnects the
    // handler, so the next switch sets up a new one.
    if (!disposeOldTabs_.connected()) {
      disposeOldTabs_ = Glib::signal_idle().connect([this] {
        oldTabs_.clear();
        return false;
      });
    }
  }
  tab_ = makeMainTab(selectedIndex_, context_, *this);
  Gtk::Widget& w = tab_->widget();
  w.set_hexpand(true);
  w.set_vexpand(true);
  body_.pack_start(w, true, true);
  w.show();
  for (int i = 0; i < kTabCount; ++i) {
    auto style = tabButtons_[i]->get_style_context();
    if (i == selectedIndex_) {
      style->add_class("brenmoor-selected");
      tabLabels_[i]->show();
    } else {
      style->remove_class("brenmoor-selected");
      tabLabels_[i]->hide();
    }
  }
}

void MainScreen::mOnItemTapped(int index) {
  // The index goes on to the tab arrays, so anything outside 0 to 3 is dropped here and the
  // current tab stays.
  if (index < 0 || index >= kTabCount) return;
  selectedIndex_ = index;
  showTab();
}

void MainScreen::openDrawer() { hdy_flap_set_reveal_flap(HDY_FLAP(flap_), TRUE); }
void MainScreen::closeDrawer() { hdy_flap_set_reveal_flap(HDY_FLAP(flap_), FALSE); }

// The tab is tested before the drawer: with the drawer open over another tab, the first back goes
// to MAP and the second closes the drawer. Every branch reports the key as handled.
bool MainScreen::onBack() {
  if (selectedIndex_ != kMapTab) {
    mOnItemTapped(kMapTab);
  } else if (isDrawerOpen_) {
    closeDrawer();
  } else {
    askExit();
  }
  return true;
}

// A second back while the question is open does nothing. An answered dialog is only hidden, and
// lives until the next question replaces it or the screen is destroyed.
void MainScreen::askExit() {
  if (exitDialog_ && exitDialog_->get_visible()) return;
  auto* window = dynamic_cast<Gtk::Window*>(root_.get_toplevel());
  if (window != nullptr && window->get_is_toplevel()) {
    exitDialog_ = std::make_unique<Gtk::MessageDialog>(*window, "Exit App?", false, Gtk::MESSAGE_QUESTION,
                                                       Gtk::BUTTONS_NONE, true);
  } else {
    exitDialog_ = std::make_unique<Gtk::MessageDialog>("Exit App?", false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE,
                                                       true);
  }
  exitDialog_->set_title("Exit App?");
  exitDialog_->set_secondary_text("Do you want to exit this app?");
  exitDialog_->add_button("No", Gtk::RESPONSE_NO);
  exitDialog_->add_button("Yes", Gtk::RESPONSE_YES);
  exitDialog_->set_default_response(Gtk::RESPONSE_NO);
  // The handler runs inside the dialog's own signal, so it hides the dialog rather than deleting
  // it. Closing the dialog without a button gives a response other than YES and counts as "No".
  exitDialog_->signal_response().connect([this](int response) {
    exitDialog_->hide();
    if (response == Gtk::RESPONSE_YES && context_.quit) context_.quit();
  });
  exitDialog_->show();
}

// The flag is set before "/" is replaced, because that route reads it to choose between the
// introduction and a new main screen. The replacement comes last, as it takes this screen away.
void MainScreen::exitToIntroduction() {
  platform::detach(context_.storage.settings.setIntro(true), "storing that the introduction is due");
  closeDrawer();
  if (context_.navigator) platform::detach(context_.navigator->replace("/"), "the introduction");
}

MainScreen* MainScreen::current() { return _current; }

// Goes through the same path as a tap, so the map is rebuilt even if it is already the current
// tab.
bool MainScreen::gotoMap() {
  if (_current == nullptr) return false;
  _current->mOnItemTapped(kMapTab);
  return true;
}

bool MainScreen::gotoPlate() {
  if (_current == nullptr) return false;
  _current->mOnItemTapped(kPlateTab);
  return true;
}

}  // namespace brenmoor

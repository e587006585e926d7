/*
 * Screens live in a vector whose last entry is the one on view, and their widgets are pages of the
 * Gtk::Stack underneath. A route name goes through build() to a screen, show() puts its widget on
 * view, and retire() takes a screen off, completes its task and parks it until the main loop is
 * idle. Keys and the mouse button both end in back(), which lets the top screen answer before
 * pop() runs.
 */
#include "platform/ui/navigator.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <stdexcept>

namespace platform::ui {

namespace {

// The mouse's "back" side button as X11 and Wayland number it.
constexpr unsigned kBackMouseButton = 8;

std::out_of_range unknownRoute(const std::string& name) { return std::out_of_range("no route named \"" + name + "\""); }

}  // namespace

Navigator::Navigator(RouteTable routes) : routes_(std::move(routes)) {
  // Pages switch at once, and the stack asks for the size of the visible page only, so a large
  // screen lower down does not hold the window open.
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  set_hhomogeneous(false);
  set_vhomogeneous(false);
}

Navigator::~Navigator() {
  keyConnection_.disconnect();
  // The idle handler captures a bare this, so it must not outlive the navigator.
  retireIdle_.disconnect();
  backGesture_.reset();
  // Newest first, as they were stacked. Results are not delivered: their awaiters belong to screens
  // that go with us.
  while (!entries_.empty()) {
    Entry entry = std::move(entries_.back());
    entries_.pop_back();
    // The widget leaves the stack while its owner, the screen, is still alive.
    remove(entry.screen->widget());
    entry.screen->navigator_ = nullptr;
    entry.screen.reset();
  }
  retired_.clear();
}

std::vector<std::string> Navigator::routeNames() const {
  std::vector<std::string> names;
  for (const auto& [name, builder] : routes_) names.push_back(name);
  return names;
}

void Navigator::setRoute(const std::string& name, RouteBuilder builder) { routes_[name] = std::move(builder); }

// Gives null for a name not in the table; start, push and replace treat any null as an unknown
// route and leave the stack untouched.
std::unique_ptr<Screen> Navigator::build(const std::string& name, const std::any& args) {
  auto it = routes_.find(name);
  if (it == routes_.end()) return nullptr;
  return it->second(args);
}

void Navigator::show(Entry& entry) {
  entry.screen->navigator_ = this;
  Gtk::Widget& w = entry.screen->widget();
  // The counter keeps page names unique, so the same route can be on the stack twice, as page1 and
  // page2.
  add(w, "page" + std::to_string(++pageCounter_));
  // Gtk::Stack does not switch to a child that is hidden, so this comes before set_visible_child.
  w.show();
  set_visible_child(w);
}

void Navigator::retire(Entry entry, std::any result) {
  remove(entry.screen->widget());
  entry.screen->navigator_ = nullptr;
  // Parked before the result is completed, so the screen is still alive while that runs.
  retired_.push_back(std::move(entry.screen));
  entry.result.complete(std::move(result));
  // One idle handler serves all screens retired before it runs; it returns false to remove itself,
  // and a later retire connects a new one.
  if (!retireIdle_.connected()) {
    retireIdle_ = Glib::signal_idle().connect([this] {
      auto gone = std::move(retired_);
      retired_.clear();
      gone.clear();
      return false;
    });
  }
}

void Navigator::start(const std::string& name, const std::any& args) {
  // Built before anything is removed, so an unknown name throws with the old screens still in
  // place.
  auto screen = build(name, args);
  if (!screen) throw unknownRoute(name);
  while (!entries_.empty()) {
    Entry old = std::move(entries_.back());
    entries_.pop_back();
    retire(std::move(old), {});
  }
  entries_.push_back(Entry{name, std::move(screen), {}});
  show(entries_.back());
  topChanged_.emit();
}

Task<std::any> Navigator::push(const std::string& name, const std::any& args) {
  auto screen = build(name, args);
  if (!screen) return Task<std::any>::failure(std::make_exception_ptr(unknownRoute(name)));
  entries_.push_back(Entry{name, std::move(screen), {}});
  show(entries_.back());
  // Taken before the signal, because a handler may push or pop and entries_.back() would then be
  // another entry.
  auto task = entries_.back().result.task();
  topChanged_.emit();
  return task;
}

Task<std::any> Navigator::replace(const std::string& name, const std::any& args) {
  auto screen = build(name, args);
  if (!screen) return Task<std::any>::failure(std::make_exception_ptr(unknownRoute(name)));
  return replaceWith(name, std::move(screen));
}

// The screen must not be null, as show() uses it at once. The depth stays the same, except that on
// an empty stack the screen becomes the first entry.
Task<std::any> Navigator::replaceWith(const std::string& name, std::unique_ptr<Screen> screen) {
  Entry entry{name, std::move(screen), {}};
  auto task = entry.result.task();
  // The new screen is shown before the old one goes, so the window never shows an empty stack.
  show(entry);
  if (!entries_.empty()) {
    Entry old = std::move(entries_.back());
    entries_.pop_back();
    retire(std::move(old), {});
  }
  entries_.push_back(std::move(entry));
  topChanged_.emit();
  return task;
}

bool Navigator::pop(std::any result) {
  if (entries_.size() < 2) return false;
  Entry old = std::move(entries_.back());
  entries_.pop_back();
  // The screen below is put on view first, so retire() removes a page that is no longer visible.
  set_visible_child(entries_.back().screen->widget());
  retire(std::move(old), std::move(result));
  topChanged_.emit();
  return true;
}

bool Navigator::back() {
  Screen* screen = top();
  if (screen == nullptr) return false;
  if (screen->onBack()) return true;
  return pop();
}

Navigator* Navigator::of(Gtk::Widget& widget) {
  for (Gtk::Widget* w = &widget; w != nullptr; w = w->get_parent()) {
    if (auto* nav = dynamic_cast<Navigator*>(w)) return nav;
  }
  return nullptr;
}

void Navigator::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Stack::on_hierarchy_changed(previousToplevel);
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // Still in the same window: the handlers are kept, not connected anew.
  if (window == attachedTo_) return;
  keyConnection_.disconnect();
  backGesture_.reset();
  attachedTo_ = window;
  if (window == nullptr) return;
  // After the default handler: a focused widget that uses Escape itself (a search field, a menu)
  // keeps it; otherwise Escape means back.
  keyConnection_ = window->signal_key_press_event().connect(sigc::mem_fun(*this, &Navigator::onKey), true);
  // In the capture phase, so that a child that takes every button (the map) cannot swallow it.
  window->add_events(Gdk::BUTTON_PRESS_MASK);
  backGesture_ = Gtk::GestureMultiPress::create(*window);
  backGesture_->set_button(kBackMouseButton);
  backGesture_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  backGesture_->signal_pressed().connect(sigc::mem_fun(*this, &Navigator::onBackButton));
}

bool Navigator::onKey(GdkEventKey* event) {
  if (!get_mapped()) return false;
  // Only the default accelerator modifiers count, so Caps Lock or Num Lock does not stop Escape
  // from matching.
  const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  const bool isBack = (event->keyval == GDK_KEY_Escape && mods == 0) ||
                      (event->keyval == GDK_KEY_Left && mods == GDK_MOD1_MASK) ||
                      (event->keyval == GDK_KEY_Back && mods == 0);
  if (!isBack) return false;
  back();
  // The key counts as used even when back() had nothing to pop.
  return true;
}

void Navigator::onBackButton(int nPress, double, double) {
  // A double click arrives as presses 1 and 2, and only the first goes back.
  if (nPress != 1 || !get_mapped()) return;
  backGesture_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
  back();
}

}  // namespace platform::ui

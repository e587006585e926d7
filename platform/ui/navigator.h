#pragma once
// Navigator: a stack of screens reached by named routes.
//
//   push(name, args)   builds the route's screen over the top one; the task finishes with the result
//                      that pop() gives it (an empty std::any when the screen goes some other way)
//   replace(name, args) builds the route's screen in place of the top one
//   pop(result)        removes the top screen; never the last one
//   back()             asks the top screen (Screen::onBack), else pops
//
// A name that is not in the table changes nothing: push and replace then give a failed task
// (std::out_of_range). Back is Escape, Alt+Left and the mouse's back button, anywhere in the window
// that holds the navigator.
//
// A removed screen is destroyed on the next turn of the main loop, so a screen may pop or replace
// itself from inside one of its own signal handlers. Main thread only.

#include <gtkmm/gesturemultipress.h>
#include <gtkmm/stack.h>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/task.h"
#include "platform/ui/screen.h"

namespace platform::ui {

class Navigator : public Gtk::Stack {
 public:
  using RouteBuilder = std::function<std::unique_ptr<Screen>(const std::any& args)>;
  using RouteTable = std::map<std::string, RouteBuilder>;

  explicit Navigator(RouteTable routes);
  ~Navigator() override;

  // Shows the route as the only screen (the initial route). Fails like push for an unknown name.
  void start(const std::string& name, const std::any& args = {});

  bool hasRoute(const std::string& name) const { return routes_.count(name) != 0; }
  // Every route's name, in name order.
  std::vector<std::string> routeNames() const;
  // Adds or replaces a route; screens already shown are left alone.
  void setRoute(const std::string& name, RouteBuilder builder);

  Task<std::any> push(const std::string& name, const std::any& args = {});
  Task<std::any> replace(const std::string& name, const std::any& args = {});
  // Shows a screen made by the caller, as replace() does; the name is what topName() reports.
  Task<std::any> replaceWith(const std::string& name, std::unique_ptr<Screen> screen);
  bool pop(std::any result = {});
  bool canPop() const { return entries_.size() > 1; }
  bool back();

  std::size_t depth() const { return entries_.size(); }
  Screen* top() const { return entries_.empty() ? nullptr : entries_.back().screen.get(); }
  std::string topName() const { return entries_.empty() ? std::string() : entries_.back().name; }

  // The navigator that holds the widget, or null.
  static Navigator* of(Gtk::Widget& widget);

  // Called after the top screen changed (after push, replace, pop).
  sigc::signal<void()>& signalTopChanged() { return topChanged_; }

 protected:
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  struct Entry {
    std::string name;
    std::unique_ptr<Screen> screen;
    Completer<std::any> result;
  };

  std::unique_ptr<Screen> build(const std::string& name, const std::any& args);
  void show(Entry& entry);
  void retire(Entry entry, std::any result);
  bool onKey(GdkEventKey* event);
  void onBackButton(int nPress, double x, double y);

  RouteTable routes_;
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<Screen>> retired_;
  sigc::connection retireIdle_;
  sigc::connection keyConnection_;
  Glib::RefPtr<Gtk::GestureMultiPress> backGesture_;
  Gtk::Window* attachedTo_ = nullptr;
  unsigned pageCounter_ = 0;
  sigc::signal<void()> topChanged_;
};

}  // namespace platform::ui

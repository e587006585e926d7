// A GTK module that the screen smoke test loads into the real program (through GTK_MODULES). Once the
// main screen is shown it takes a tour of everything the program registers: every tab of the bottom
// bar, every drawer entry, every route of the navigator, the pages of every notebook and switcher on
// the way, the way out to the introduction and back, and the exit question. Each screen is let draw
// (two frames of the window) before the tour goes on. Every step is reported on stdout as one JSON
// line ({"step": ..., "ok": ..., "note": ...}); the last line is {"tour": "done", ...}, after which the
// program is asked to quit. A step that cannot be taken or that does not settle within its limit is
// reported as failed, and the tour goes on.

#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/messagedialog.h>
#include <handy.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "brenmoor/core/storage.h"
#include "brenmoor/shell/main_screen.h"
#include "platform/async/task.h"
#include "platform/ui/navigator.h"

namespace {

using brenmoor::MainScreen;
using nlohmann::json;
using platform::ui::Navigator;

constexpr int kStepLimitSeconds = 30;
constexpr int kFramesPerStep = 2;

void emit(const json& line) {
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
}

// The window and the navigator of the first main screen; both last as long as the app's root.
GtkWidget* theWindow = nullptr;
Navigator* theNavigator = nullptr;

GtkWidget* windowOf(MainScreen* main) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(main->widget().gobj()));
  return GTK_IS_WINDOW(top) ? top : nullptr;
}

Navigator* navigator() { return theNavigator; }

bool topIsShown(const std::string& route) {
  Navigator* nav = navigator();
  return nav && nav->topName() == route && nav->top() && nav->top()->widget().get_mapped();
}

// Every widget below `root` (itself included) for which `pick` holds, in tree order.
void collect(GtkWidget* root, const std::function<bool(GtkWidget*)>& pick, std::vector<GtkWidget*>& out) {
  if (pick(root)) out.push_back(root);
  if (!GTK_IS_CONTAINER(root)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList* c = children; c; c = c->next) collect(GTK_WIDGET(c->data), pick, out);
  g_list_free(children);
}

class Tour {
 public:
  struct Step {
    std::string name;
    // Does the step's action; false (with the note set) when it cannot be taken.
    std::function<bool(std::string& note)> act;
    // Whether what the action asked for is on screen; checked after each frame.
    std::function<bool()> settled;
    // Runs once the step has settled: may add the steps that follow from what is now shown.
    std::function<void()> then;
  };

  static Tour& instance() {
    static Tour* tour = new Tour();  // lives with the process, like the app it visits
    return *tour;
  }

  void start() {
    if (started_) return;
    started_ = true;
    MainScreen* main = MainScreen::current();
    theWindow = main ? windowOf(main) : nullptr;
    theNavigator = main ? Navigator::of(main->widget()) : nullptr;
    GdkFrameClock* clock = theWindow ? gtk_widget_get_frame_clock(theWindow) : nullptr;
    if (clock == nullptr || theNavigator == nullptr) {
      emit({{"tour", "done"}, {"steps", 0}, {"failures", {"the main screen has no window to draw in"}}});
      quit();
      return;
    }
    g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                       static_cast<Tour*>(self)->onFrame();
                     }),
                     this);
    planMainScreen();
    next();
  }

 private:
  void add(Step step) { steps_.push_back(std::move(step)); }
  void addFirst(std::vector<Step> steps) {
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) steps_.push_front(std::move(*it));
  }

  // The tabs, the drawer and the routes, as the main screen and its navigator name them now.
  void planMainScreen() {
    for (int i = 0; i < MainScreen::kTabCount; ++i) add(tabStep(i));
    add(tabStep(MainScreen::kMapTab));
    MainScreen* main = MainScreen::current();
    for (const std::string& label : main->drawerLabels()) {
      add(Step{"open the drawer for " + label,
               [](std::string&) {
                 MainScreen::current()->openDrawer();
                 return true;
               },
               [] { return MainScreen::current()->isDrawerOpen(); }, nullptr});
      add(drawerEntryStep(label));
    }
    // The routes come last, once the drawer has shown which of them it reaches.
    add(Step{"list the routes", [](std::string&) { return true; }, [] { return true; },
             [this] {
               std::vector<Step> routes;
               for (const std::string& route : navigator()->routeNames()) {
                 if (route == "/" || visitedRoutes_.count(route)) continue;
                 routes.push_back(routeStep(route));
                 routes.push_back(backStep(route));
               }
               addFirst(std::move(routes));
             }});
    // Out to the introduction through the drawer's button, and back as the introduction's end does.
    add(Step{"the drawer's way out to the introduction",
             [](std::string&) {
               gtk_button_clicked(MainScreen::current()->drawerExitButton().gobj());
               return true;
             },
             [] { return MainScreen::current() == nullptr && topIsShown("/"); }, nullptr});
    add(Step{"the main screen after the introduction",
             [](std::string&) {
               platform::detach(brenmoor::Storage::instance().settings.setIntro(false), "leaving the introduction");
               platform::detach(navigator()->replace("/"), "the main screen after the introduction");
               return true;
             },
             [] { return MainScreen::current() && MainScreen::current()->widget().get_mapped(); }, nullptr});
    add(Step{"the exit question",
             [](std::string&) {
               MainScreen::current()->onBack();
               return true;
             },
             [] {
               Gtk::MessageDialog* d = MainScreen::current()->exitDialog();
               return d && d->get_mapped();
             },
             nullptr});
    add(Step{"answer No to the exit question",
             [](std::string&) {
               MainScreen::current()->exitDialog()->response(Gtk::RESPONSE_NO);
               return true;
             },
             [] { return !MainScreen::current()->exitDialog()->get_visible(); }, nullptr});
    add(Step{"two more ticks of the shared state",
             [this](std::string&) {
               tickAtStart_ = brenmoor::Storage::instance().tickNotifier.value();
               return true;
             },
             [this] { return brenmoor::Storage::instance().tickNotifier.value() >= tickAtStart_ + 2; }, nullptr});
  }

  Step tabStep(int index) {
    return Step{"tab " + std::to_string(index) + " (" + MainScreen::current()->tabButton(index).get_tooltip_text() + ")",
                [index](std::string&) {
                  gtk_button_clicked(MainScreen::current()->tabButton(index).gobj());
                  return true;
                },
                [index] {
                  MainScreen* main = MainScreen::current();
                  return main->selectedIndex() == index && main->currentTab() &&
                         main->currentTab()->widget().get_mapped();
                },
                [this] { addFirst(innerPageSteps(MainScreen::current()->currentTab()->widget().gobj())); }};
  }

  Step drawerEntryStep(const std::string& label) {
    return Step{"drawer entry " + label,
                [label](std::string& note) {
                  Gtk::Button* button = MainScreen::current()->drawerEntry(label);
                  if (button == nullptr) {
                    note = "the drawer has no such entry any more";
                    return false;
                  }
                  if (!button->get_sensitive()) {
                    note = "not available: its screen is not built";
                  } else {
                    gtk_button_clicked(button->gobj());
                  }
                  return true;
                },
                [] {
                  Navigator* nav = navigator();
                  return nav && nav->top() && nav->top()->widget().get_mapped();
                },
                [this, label] {
                  Navigator* nav = navigator();
                  const std::string route = nav->topName();
                  if (route == "/") {
                    // No screen of its own (the entry is unavailable or acts in place).
                    MainScreen::current()->closeDrawer();
                    return;
                  }
                  visitedRoutes_.insert(route);
                  std::vector<Step> more = innerPageSteps(nav->top()->widget().gobj());
                  more.push_back(backStep(route));
                  addFirst(std::move(more));
                }};
  }

  Step routeStep(const std::string& route) {
    return Step{"route " + route,
                [route](std::string&) {
                  platform::detach(navigator()->push(route), "the screen " + route);
                  return true;
                },
                [route] { return topIsShown(route); },
                [this] { addFirst(innerPageSteps(navigator()->top()->widget().gobj())); }};
  }

  // Back as the user asks for it; a screen that keeps itself on back is popped.
  Step backStep(const std::string& route) {
    return Step{"back from " + route,
                [](std::string& note) {
                  Navigator* nav = navigator();
                  nav->back();
                  if (nav->depth() > 1) {
                    note = "the screen stayed on back; popped";
                    while (nav->depth() > 1) nav->pop();
                  }
                  return true;
                },
                [] { return topIsShown("/") && MainScreen::current()->widget().get_mapped(); }, nullptr};
  }

  // Every page of the notebooks and of the stacks that a switcher shows, below `root`.
  std::vector<Step> innerPageSteps(GtkWidget* root) {
    std::vector<Step> steps;
    std::vector<GtkWidget*> notebooks;
    collect(root, [](GtkWidget* w) { return GTK_IS_NOTEBOOK(w); }, notebooks);
    for (GtkWidget* w : notebooks) {
      const int pages = gtk_notebook_get_n_pages(GTK_NOTEBOOK(w));
      for (int page = 0; page < pages; ++page) {
        GtkWidget* notebook = w;
        g_object_ref(notebook);
        steps.push_back(Step{"notebook page " + std::to_string(page),
                             [notebook, page](std::string& note) {
                               if (gtk_widget_get_parent(notebook) == nullptr) {
                                 note = "the notebook is gone";
                                 return false;
                               }
                               gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), page);
                               return true;
                             },
                             [notebook, page] { return gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook)) == page; },
                             [notebook] { g_object_unref(notebook); }});
      }
    }
    std::vector<GtkWidget*> switchers;
    collect(root, [](GtkWidget* w) { return GTK_IS_STACK_SWITCHER(w) || HDY_IS_VIEW_SWITCHER(w) || HDY_IS_VIEW_SWITCHER_BAR(w); },
            switchers);
    std::set<GtkWidget*> stacks;
    for (GtkWidget* s : switchers) {
      GtkStack* stack = nullptr;
      g_object_get(s, "stack", &stack, nullptr);
      if (stack == nullptr) continue;
      if (!stacks.insert(GTK_WIDGET(stack)).second) {
        g_object_unref(stack);
        continue;
      }
      GList* children = gtk_container_get_children(GTK_CONTAINER(stack));
      for (GList* c = children; c; c = c->next) {
        gchar* name = nullptr;
        gtk_container_child_get(GTK_CONTAINER(stack), GTK_WIDGET(c->data), "name", &name, nullptr);
        if (name == nullptr) continue;
        const std::string page = name;
        g_free(name);
        g_object_ref(stack);
        steps.push_back(Step{"switcher page " + page,
                             [stack, page](std::string& note) {
                               if (gtk_widget_get_parent(GTK_WIDGET(stack)) == nullptr) {
                                 note = "the stack is gone";
                                 return false;
                               }
                               gtk_stack_set_visible_child_name(stack, page.c_str());
                               return true;
                             },
                             [stack, page] {
                               const gchar* shown = gtk_stack_get_visible_child_name(stack);
                               return shown && page == shown;
                             },
                             [stack] { g_object_unref(stack); }});
      }
      g_list_free(children);
      g_object_unref(stack);
    }
    return steps;
  }

  void next() {
    if (steps_.empty()) {
      emit({{"tour", "done"}, {"steps", taken_}, {"failures", failures_}});
      quit();
      return;
    }
    current_ = std::move(steps_.front());
    steps_.pop_front();
    ++taken_;
    note_.clear();
    bool acted = false;
    try {
      acted = current_.act(note_);
    } catch (const std::exception& e) {
      note_ = std::string("threw: ") + e.what();
    }
    if (!acted) {
      finish(false);
      return;
    }
    waiting_ = true;
    frames_ = 0;
    limit_ = g_timeout_add_seconds(kStepLimitSeconds, +[](gpointer self) -> gboolean {
      auto* tour = static_cast<Tour*>(self);
      tour->limit_ = 0;
      tour->note_ += (tour->note_.empty() ? "" : "; ") + std::string("did not settle within the limit");
      tour->finish(false);
      return G_SOURCE_REMOVE;
    }, this);
    requestFrame();
  }

  void onFrame() {
    if (!waiting_) return;
    ++frames_;
    bool settled = false;
    try {
      settled = frames_ >= kFramesPerStep && current_.settled();
    } catch (const std::exception& e) {
      note_ = std::string("threw: ") + e.what();
      finish(false);
      return;
    }
    if (settled) {
      finish(true);
    } else {
      requestFrame();
    }
  }

  void requestFrame() {
    gtk_widget_queue_draw(theWindow);
  }

  void finish(bool ok) {
    waiting_ = false;
    if (limit_ != 0) g_source_remove(limit_);
    limit_ = 0;
    json line{{"step", current_.name}, {"ok", ok}};
    if (!note_.empty()) line["note"] = note_;
    emit(line);
    if (!ok) failures_.push_back(current_.name + (note_.empty() ? "" : ": " + note_));
    if (ok && current_.then) {
      try {
        current_.then();
      } catch (const std::exception& e) {
        failures_.push_back(current_.name + ": what follows it threw: " + e.what());
      }
    }
    // The next step on a later turn of the loop: never from inside the frame's own signal.
    g_idle_add(+[](gpointer self) -> gboolean {
      static_cast<Tour*>(self)->next();
      return G_SOURCE_REMOVE;
    }, this);
  }

  static void quit() {
    if (GApplication* app = g_application_get_default()) g_application_quit(app);
  }

  std::deque<Step> steps_;
  Step current_;
  std::string note_;
  std::vector<std::string> failures_;
  std::set<std::string> visitedRoutes_;
  std::int64_t tickAtStart_ = 0;
  bool started_ = false;
  bool waiting_ = false;
  int frames_ = 0;
  int taken_ = 0;
  guint limit_ = 0;
};

// Watches every widget being mapped until the main screen is one of them.
gboolean onMap(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  MainScreen* main = MainScreen::current();
  if (main == nullptr || !main->widget().get_mapped() || windowOf(main) == nullptr) return TRUE;
  g_idle_add(+[](gpointer) -> gboolean {
    Tour::instance().start();
    return G_SOURCE_REMOVE;
  }, nullptr);
  return FALSE;  // the hook is removed
}

}  // namespace

// GTK's entry point of a module, called once GTK has started.
extern "C" G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv);

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, onMap, nullptr, nullptr);
}

/*
 * Keeps a list of plan names in memory in step with the user database and draws one row with a
 * menu for each name. After the database has confirmed a save or a delete, the held list is
 * changed first; build() then redraws it at once and starts a new read, whose answer replaces it.
 * Database work can outlast the tab or the page, so its callbacks test a watch before touching
 * either.
 */
#include "brenmoor/plan/plan_load_save_widget.h"

#include <gtkmm/listboxrow.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>

#include <stdexcept>

#include "brenmoor/core/storage.h"
#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/plan/plan_create.h"
#include "platform/log/log.h"

namespace brenmoor {

// showRows() takes the row out of list_ before destroying it. The pointers in `items` own nothing:
// the entries are managed by `menu` and live as long as it does.
struct PlanLoadSaveWidget::Row {
  Gtk::ListBoxRow row;
  Gtk::Box line{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label name;
  Gtk::MenuButton menuButton;
  Gtk::Menu menu;
  std::vector<Gtk::MenuItem*> items;
};

PlanLoadSaveWidget::PlanLoadSaveWidget(PlanActionScreen& page) : page_(page) {
  makeHeading(heading_, "Load & Save");
  name_.set_placeholder_text("Plan Name");
  name_.set_tooltip_text("Plan Name");
  name_.set_hexpand(true);
  name_.signal_changed().connect([this] { planName_ = name_.get_text(); });
  save_.signal_clicked().connect([this] { save(); });
  saveRow_.pack_start(name_, Gtk::PACK_EXPAND_WIDGET);
  saveRow_.pack_start(save_, Gtk::PACK_SHRINK);
  list_.set_selection_mode(Gtk::SELECTION_NONE);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.set_vexpand(true);
  scroll_.add(list_);
  content_.pack_start(heading_, Gtk::PACK_SHRINK);
  content_.pack_start(saveRow_, Gtk::PACK_SHRINK);
  content_.pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  root_.pack_start(content_, Gtk::PACK_EXPAND_WIDGET);
  root_.show_all();
  // Must follow show_all(), which would make the content visible again; showRows() shows it when
  // the first answer is in.
  content_.hide();
  build();
}

// Ended before the members go, so that an answer arriving later finds the tab gone and leaves its
// widgets alone.
PlanLoadSaveWidget::~PlanLoadSaveWidget() { alive_.end(); }

void PlanLoadSaveWidget::build() {
  // Each build takes a new ticket. A read overtaken by a later build is dropped, so an old answer
  // cannot overwrite a newer list.
  auto latest = alive_.next();
  auto reading = page_.storage().userDatabase().getPlans();
  reading.onDone([this, latest, reading] {
    if (!latest.current()) return;
    try {
      names_ = reading.get();
    } catch (const std::exception&) {
      platform::log::exception("reading the saved plans", std::current_exception());
      names_.clear();
    }
    // Counted after a failed read too: the tab then appears with an empty list and can still save.
    ++readsDone_;
    showRows();
  });
  // Shows a name just saved or removed without waiting for the read; before the first answer there
  // is nothing to show.
  if (readsDone_ > 0) showRows();
}

void PlanLoadSaveWidget::showRows() {
  // Done once only, since later redraws would overwrite what the user is typing.
  if (!nameShown_) {
    nameShown_ = true;
    name_.set_text(page_.storage().route.name);
    planName_ = page_.storage().route.name;
  }
  for (auto& r : rows_) list_.remove(r->row);
  rows_.clear();
  for (std::size_t i = 0; i < names_.size(); ++i) {
    auto r = std::make_unique<Row>();
    r->name.set_text(names_[i]);
    r->name.set_xalign(0);
    r->name.set_ellipsize(Pango::ELLIPSIZE_END);
    r->menuButton.set_image_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
    r->menuButton.set_relief(Gtk::RELIEF_NONE);
    r->menuButton.set_tooltip_text("");
    for (const char* entry : kMenu) {
      auto* item = Gtk::make_managed<Gtk::MenuItem>(entry);
      const std::string which = entry;
      // Index and name are both copied, because names_ may have changed by the time the choice is
      // carried out; remove() compares the two.
      item->signal_activate().connect([this, which, index = static_cast<int>(i), name = names_[i]] {
        // The menu has closed; the work follows on a fresh turn of the loop.
        platform::postToMain([this, alive = alive_.watch(), which, index, name] {
          if (!alive) return;
          if (which == "Delete") {
            remove(index, name);
          } else {
            platform::detach(load(&page_, page_.watch(), name, which == "Load Reversed"), "loading a saved plan");
          }
        });
      });
      r->menu.append(*item);
      r->items.push_back(item);
    }
    r->menu.show_all();
    r->menuButton.set_popup(r->menu);
    r->line.set_border_width(4);
    r->line.pack_start(r->name, Gtk::PACK_EXPAND_WIDGET);
    r->line.pack_end(r->menuButton, Gtk::PACK_SHRINK);
    r->row.add(r->line);
    r->row.set_activatable(false);
    list_.append(r->row);
    r->row.show_all();
    rows_.push_back(std::move(r));
  }
  content_.show();
}

Gtk::MenuItem& PlanLoadSaveWidget::menuItem(int row, const std::string& entry) {
  // A row out of range, a negative one included, makes at() throw std::out_of_range, the same type
  // as for an unknown entry.
  for (Gtk::MenuItem* item : rows_.at(row)->items) {
    if (item->get_label() == entry) return *item;
  }
  throw std::out_of_range("no menu entry " + entry);
}

void PlanLoadSaveWidget::save() {
  // Copied, so that typing in the field while the write runs does not change the name recorded
  // afterwards.
  const std::string name = planName_;
  auto writing = page_.storage().userDatabase().addPlan(page_.storage().route.toMap(name));
  writing.onDone([this, alive = alive_.watch(), page = &page_, pageAlive = page_.watch(), name, writing] {
    try {
      if (writing.get() < 0) throw std::runtime_error("the database did not take it");
    } catch (const std::exception&) {
      platform::log::exception("saving the plan", std::current_exception(), /*asWarning=*/true);
      if (pageAlive) page->toast("The plan could not be saved: " + platform::log::describe(std::current_exception()));
      return;
    }
    // The route takes the name even if the tab has gone, as long as the page is there; only the
    // list below needs the tab.
    if (pageAlive) page->storage().route.name = name;
    if (!alive) return;
    names_.insert(names_.begin(), name);
    build();
  });
}

void PlanLoadSaveWidget::remove(int index, std::string name) {
  auto deleting = page_.storage().userDatabase().deletePlan(name);
  deleting.onDone([this, alive = alive_.watch(), index, name, deleting] {
    try {
      deleting.get();
    } catch (const std::exception&) {
      platform::log::exception("deleting the plan", std::current_exception(), /*asWarning=*/true);
      if (alive) page_.toast("The plan could not be deleted: " + platform::log::describe(std::current_exception()));
      return;
    }
    if (!alive) return;
    // The list may have changed while the delete ran. With A, B, C and B deleted at index 1, a
    // read that put D in front makes names_[1] A: nothing is erased here, and the read started by
    // build() settles the list.
    if (index >= 0 && index < static_cast<int>(names_.size()) && names_[index] == name) {
      names_.erase(names_.begin() + index);
    }
    build();
  });
}

platform::Task<void> PlanLoadSaveWidget::load(PlanActionScreen* page, platform::Liveness::Watch pageAlive,
                                              std::string name, bool reverse) {
  // Taken before the wait, because the page may be gone after it. The storage itself has to
  // outlive the page: an unreversed load still replaces the route when the page has closed.
  Storage& storage = page->storage();
  auto loading = loadPlan(storage.userDatabase(), name, reverse, storage.route.sources());
  MadeRoute made = co_await loading;
  if (!made.route) {
    if (pageAlive) page->toast(made.problem);
    co_return;
  }
  if (reverse) {
    // The reversed plan is taken only while the page is there, and the page closes first.
    if (!pageAlive) co_return;
    page->closePage();
    replaceActiveRoute(storage.route, *made.route);
    co_return;
  }
  replaceActiveRoute(storage.route, *made.route);
  if (pageAlive) page->closePage();
}

}  // namespace brenmoor

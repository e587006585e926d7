/*
 * Shows one checklist with tickable steps and renews the whole view after a choice, an import or a
 * deletion. build hides the page and starts a read; its result goes to makeContent, which settles
 * the selection, refills the menu, fits the ticks kept in Storage and has makeBody create the step
 * buttons. importFile is a coroutine that waits for the file dialog and then for a worker to read
 * the file, checking after each wait that the screen still exists.
 */
#include "brenmoor/tools/checklist_screen.h"

#include <glibmm/main.h>
#include <gtkmm/separator.h>

#include "brenmoor/core/constants.h"
#include "brenmoor/tools/tool_read.h"
#include "platform/async/worker.h"
#include "platform/text/utf8.h"

namespace brenmoor {

ChecklistScreen::ChecklistScreen(Storage& storage, platform::ui::FilePicker picker)
    : storage_(storage), picker_(std::move(picker)) {
  page_.actions().pack_start(help_, Gtk::PACK_SHRINK);
  import_.set_relief(Gtk::RELIEF_NONE);
  import_.signal_clicked().connect([this] { platform::detach(importFile(), "importing a checklist"); });
  page_.actions().pack_start(import_, Gtk::PACK_SHRINK);
  selector_.set_image_from_icon_name("view-more-horizontal-symbolic", Gtk::ICON_SIZE_BUTTON);
  selector_.set_relief(Gtk::RELIEF_NONE);
  selector_.set_tooltip_text("Choose a checklist");
  selector_.set_popup(menu_);
  page_.actions().pack_start(selector_, Gtk::PACK_SHRINK);

  column_.set_border_width(10);
  column_.pack_start(stepsBox_, Gtk::PACK_SHRINK);
  delete_.set_margin_top(12);
  delete_.signalSwiped().connect([this] { onDelete(); });
  column_.pack_start(delete_, Gtk::PACK_SHRINK);
  page_.setScrollingBody(column_);
  // show_all comes before build, since run later it would reveal the selector and delete control
  // that makeContent hides when they have nothing to act on.
  page_.root().show_all();
  build();
}

ChecklistScreen::~ChecklistScreen() { alive_.end(); }

void ChecklistScreen::build() {
  shown_ = false;
  page_.setShown(false);
  auto latest = alive_.next();
  auto take = [this](std::optional<std::vector<Checklist>> list) {
    list_ = std::move(list);
    ++readsDone_;
    makeContent();
  };
  platform::detach(
      readForScreen<Checklist>(storage_.userDatabase().getAllChecklist(), latest, take, "reading the checklists"),
      "reading the checklists");
}

void ChecklistScreen::makeContent() {
  selected_ = selectChecklist(list_, storage_.settings.getChecklist(), selected_);
  page_.title().set_text(selected_ ? *selected_ : "Check Lists");

  const bool selectable = list_ && !list_->empty();
  selector_.set_visible(selectable);
  // The menu lets go of the items before clear destroys them.
  for (auto& item : menuItems_) menu_.remove(*item);
  menuItems_.clear();
  if (selectable) {
    for (const auto& c : *list_) {
      auto item = std::make_unique<Gtk::CheckMenuItem>(c.name);
      item->set_draw_as_radio(true);
      // The mark is set before the handler is connected, because a change of the active state
      // makes GTK emit activate, which would store the choice and start another rebuild.
      item->set_active(selected_ && c.name == *selected_);
      // The name is captured by value, since c refers into list_, which the next read replaces.
      item->signal_activate().connect([this, name = c.name] {
        // Chosen from the menu: the choice is stored and the screen built again.
        selected_ = name;
        platform::detach(storage_.settings.setChecklist(name), "storing the chosen checklist");
        // makeContent destroys the menu items, so the rebuild waits for an idle turn, after this
        // item's own signal has returned. The screen may be gone by then, hence the liveness
        // check.
        Glib::signal_idle().connect_once([this, alive = alive_.watch()] {
          if (alive) build();
        });
      });
      menu_.append(*item);
      menuItems_.push_back(std::move(item));
    }
    menu_.show_all();
    // Half the window's width.
    WindowMetrics metrics;
    if (auto* top = page_.root().get_toplevel()) metrics.width = top->get_allocated_width();
    menu_.set_size_request(static_cast<int>(Constants::screenWidth(metrics) / 2), -1);
  }

  const Checklist shown = shownChecklist(list_, selected_);
  // The ticks must fit the steps before makeBody runs, because it restores each button from the
  // tick of the same index.
  followChecklist(shown, storage_.activeChecklistName, storage_.checklistChecks);
  makeBody(shown);
  delete_.set_visible(selected_.has_value());
  page_.setShown(true);
  shown_ = true;
}

void ChecklistScreen::makeBody(const Checklist& shown) {
  // The step buttons belong to steps_ and are taken out of the box before they are destroyed; the
  // managed separators go as they are removed.
  for (Gtk::Widget* child : stepsBox_.get_children()) stepsBox_.remove(*child);
  steps_.clear();
  for (std::size_t i = 0; i < shown.items.size(); ++i) {
    auto step = std::make_unique<Gtk::CheckButton>();
    // The step's own text, shown as it is.
    auto* label = Gtk::make_managed<Gtk::Label>(shown.items[i]);
    label->set_xalign(0);
    label->set_line_wrap(true);
    step->add(*label);
    // Restoring the tick before the toggled handler is connected keeps it from being written
    // straight back to Storage.
    step->set_active(i < storage_.checklistChecks.size() && storage_.checklistChecks[i]);
    step->set_margin_top(6);
    step->set_margin_bottom(6);
    step->signal_toggled().connect([this, i, b = step.get()] {
      // The index is tested at each toggle, since the vector lives in Storage and its length may
      // have changed after the button was made.
      if (i < storage_.checklistChecks.size()) storage_.checklistChecks[i] = b->get_active();
    });
    stepsBox_.pack_start(*step, Gtk::PACK_SHRINK);
    stepsBox_.pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), Gtk::PACK_SHRINK);
    steps_.push_back(std::move(step));
  }
  stepsBox_.show_all();
}

std::vector<std::string> ChecklistScreen::menuNames() const {
  std::vector<std::string> names;
  for (const auto& item : menuItems_) names.push_back(item->get_label());
  return names;
}

void ChecklistScreen::choose(std::size_t index) {
  // Activating the item runs the same handler as a user's choice; an index past the end does
  // nothing.
  if (index < menuItems_.size()) menuItems_[index]->activate();
}

std::vector<Gtk::CheckButton*> ChecklistScreen::steps() {
  std::vector<Gtk::CheckButton*> out;
  for (auto& s : steps_) out.push_back(s.get());
  return out;
}

platform::Task<void> ChecklistScreen::importFile() {
  auto alive = alive_.watch();
  auto picking = picker_(page_.root(), platform::ui::FileChoice{"Import a checklist", {"txt"}});
  const std::optional<std::string> path = co_await picking;
  if (!alive) co_return;
  if (!path) co_return;  // the dialog was closed without a choice
  // The job owns a copy of the path, so it needs nothing from the screen while it runs on the
  // worker.
  auto job = [p = *path] { return readWholeFile(p); };
  auto reading = platform::WorkerPool::shared().run(std::move(job));
  const std::optional<std::string> text = co_await reading;
  if (!alive) co_return;
  // Counted once the read has ended and before the content is examined: an empty file counts, a
  // closed dialog does not.
  ++importsDone_;
  // The titles and steps end up in GTK labels, which need valid UTF-8, so other text is turned
  // away before it is split.
  if (!text || !platform::text::isValidUtf8(*text)) {
    platform::log::info("a checklist file that cannot be read as UTF-8 text is not imported: " + *path);
    co_return;
  }
  const auto checklist = ChecklistImport::fromLines(ChecklistImport::splitLines(*text), storage_.clock().nowMs());
  // An empty file has no lines and so no checklist; nothing is stored and the screen stays as it
  // was.
  if (!checklist) co_return;
  platform::detach(storage_.userDatabase().addChecklist(*checklist), "storing an imported checklist");
  build();
}

void ChecklistScreen::onDelete() {
  if (selected_) {
    platform::detach(storage_.userDatabase().deleteChecklist(*selected_), "deleting a checklist");
  }
  platform::detach(storage_.settings.setChecklist(""), "clearing the chosen checklist");
  // selectChecklist keeps the current name when the list is empty, so without this reset the
  // deleted name would stay as the title after the last checklist went.
  selected_.reset();
  build();
}

}  // namespace brenmoor

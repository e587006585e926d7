/*
 * Shows the account's filed plans and runs one relay request on them at a time. Each press leads
 * through act() to runAction(), which waits for the relay, stores the outcome in status_ and calls
 * build() to fetch the list again. build() also redraws at once, so a change of status_ is visible
 * while the fetch is pending. The status belongs to the tab, not to a plan, so every row shows the
 * same one. Fetches and actions each use a relay client of their own, whose error text is read
 * after the answer.
 */
#include "brenmoor/plan/plan_manage_widget.h"

#include <gtkmm/listboxrow.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <tuple>

#include "brenmoor/core/storage.h"
#include "platform/log/log.h"
#include "platform/time/clock.h"

namespace brenmoor {

// A button stays null when the plan's state does not allow its action; action() hands that null on
// to its caller.
struct PlanManageWidget::PlanRow {
  Gtk::ListBoxRow row;
  Gtk::Box line{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box middle{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label title;
  Gtk::Box stateLine{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label state;
  Gtk::Spinner progress;
  RequestStatusIcon statusIcon;
  std::unique_ptr<Gtk::Button> cancel;
  std::unique_ptr<Gtk::Button> close;
  std::unique_ptr<Gtk::Button> depart;
};

PlanManageWidget::PlanManageWidget(PlanActionScreen& page) : page_(page) {
  status_.text = manageStatusAtStart(page_.accountEmail());
  makeHeading(heading_, "Manage (FAA)");
  listProgress_.set_halign(Gtk::ALIGN_START);
  fetchProblem_.set_xalign(0);
  fetchProblem_.set_line_wrap(true);
  list_.set_selection_mode(Gtk::SELECTION_NONE);
  // GTK calls this for each row with the row above it, null for the first, so separators stand
  // only between rows. A row that already has a header keeps it.
  list_.set_header_func([](Gtk::ListBoxRow* row, Gtk::ListBoxRow* before) {
    if (before && !row->get_header()) row->set_header(*Gtk::make_managed<Gtk::Separator>());
  });
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.set_vexpand(true);
  scroll_.add(list_);
  root_.pack_start(heading_, Gtk::PACK_SHRINK);
  root_.pack_start(listProgress_, Gtk::PACK_SHRINK);
  root_.pack_start(fetchProblem_, Gtk::PACK_SHRINK);
  root_.pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  root_.show_all();
  fetchProblem_.hide();
  listProgress_.start();
  build();
}

// The watch ends first, so that closing the picker cannot lead a posted callback back into this
// object.
PlanManageWidget::~PlanManageWidget() {
  alive_.end();
  picker_.reset();
}

std::string PlanManageWidget::titleOf(const LmfsPlanListPlan& plan) {
  return plan.departure + " -> " + plan.destination + " (" + plan.aircraftIdentifier + ")";
}

void PlanManageWidget::build() {
  std::tie(sunrise_, sunset_) = page_.sunTimes();
  auto latest = alive_.next();
  // Shared with the callback below, which keeps the client alive until the answer and then reads
  // its error.
  std::shared_ptr<LmfsInterface> client = page_.newRelayClient();
  auto fetching = client->getFlightPlans();
  ++pendingFetches_;
  fetching.onDone([this, alive = alive_.watch(), latest, client, fetching] {
    if (!alive) return;
    // Counted down before the ticket is tested, since an overtaken fetch has come back as well;
    // otherwise fetching() would stay true for good.
    --pendingFetches_;
    if (!latest.current()) return;
    // Stays empty when get() throws, so a failed fetch clears the rows shown before.
    LmfsPlanList list;
    try {
      list = fetching.get();
    } catch (const std::exception&) {
      platform::log::exception("fetching the filed plans", std::current_exception());
    }
    ++fetchesDone_;
    plans_ = std::move(list.plans);
    const bool failed = !client->error().empty();
    if (failed) platform::log::info("the filed plans were not fetched: " + requestResultText(*client));
    fetchProblem_.set_text(failed ? "The filed plans could not be fetched: " + requestResultText(*client) : "");
    fetchProblem_.set_visible(failed);
    listProgress_.stop();
    listProgress_.hide();
    showRows();
  });
  // Runs before the answer: the old plans stay, with the current request status. On the first call
  // there are no plans and no rows, and nothing is drawn.
  showRows();
}

void PlanManageWidget::showRows() {
  // The comparison covers every field, versionStamp included. A new stamp alone therefore remakes
  // the rows, and the plan copied into each button is the one held in plans_.
  if (plans_ == shownPlans_ && rows_.size() == plans_.size()) {
    // The same plans: only the request state changes.
    for (auto& r : rows_) {
      r->progress.set_visible(status_.busy());
      if (status_.busy()) {
        r->progress.start();
      } else {
        r->progress.stop();
      }
      r->statusIcon.setState(status_.busy(), status_.text, status_.red);
    }
    return;
  }
  shownPlans_ = plans_;
  for (auto& r : rows_) list_.remove(r->row);
  rows_.clear();
  for (const LmfsPlanListPlan& plan : plans_) {
    auto r = std::make_unique<PlanRow>();
    r->title.set_text(titleOf(plan));
    r->title.set_xalign(0);
    r->state.set_text(plan.currentState);
    r->state.set_xalign(0);
    r->stateLine.pack_start(r->state, Gtk::PACK_SHRINK);
    r->stateLine.pack_start(r->progress, Gtk::PACK_SHRINK);
    r->stateLine.pack_start(r->statusIcon, Gtk::PACK_SHRINK);
    r->middle.pack_start(r->title, Gtk::PACK_SHRINK);
    r->middle.pack_start(r->stateLine, Gtk::PACK_SHRINK);
    // `plan` refers to an element of plans_, which the next answer replaces; the click handler
    // below captures a copy of it.
    const auto button = [this, &plan](const char* label, std::function<void(const LmfsPlanListPlan&)> fn) {
      auto b = std::make_unique<Gtk::Button>(label);
      b->set_valign(Gtk::ALIGN_CENTER);
      // The rows are made anew when an action starts: not from inside the button's own handler.
      b->signal_clicked().connect([this, plan, fn = std::move(fn)] {
        platform::postToMain([alive = alive_.watch(), plan, fn] {
          if (alive) fn(plan);
        });
      });
      return b;
    };
    // ACTIVE gets Close alone, PROPOSED gets Cancel and Depart, and any other state gets Cancel
    // alone.
    if (plan.currentState != "ACTIVE") {
      r->cancel = button("Cancel", [this](const LmfsPlanListPlan& p) { act(Action::Cancel, p); });
      r->line.pack_start(*r->cancel, Gtk::PACK_SHRINK);
    }
    r->line.pack_start(r->middle, Gtk::PACK_EXPAND_WIDGET);
    if (plan.currentState == "ACTIVE") {
      r->close = button("Close", [this](const LmfsPlanListPlan& p) { act(Action::Close, p); });
      r->line.pack_end(*r->close, Gtk::PACK_SHRINK);
    } else if (plan.currentState == "PROPOSED") {
      r->depart = button("Depart", [this](const LmfsPlanListPlan& p) { openDepartPicker(p); });
      r->line.pack_end(*r->depart, Gtk::PACK_SHRINK);
    }
    r->line.set_border_width(4);
    r->row.add(r->line);
    r->row.set_activatable(false);
    list_.append(r->row);
    r->row.show_all();
    r->progress.set_visible(status_.busy());
    if (status_.busy()) r->progress.start();
    r->statusIcon.setState(status_.busy(), status_.text, status_.red);
    rows_.push_back(std::move(r));
  }
}

std::string PlanManageWidget::rowTitle(int index) const { return rows_.at(index)->title.get_text(); }
std::string PlanManageWidget::rowState(int index) const { return rows_.at(index)->state.get_text(); }
RequestStatusIcon& PlanManageWidget::statusIcon(int index) { return rows_.at(index)->statusIcon; }
bool PlanManageWidget::rowBusy(int index) const { return rows_.at(index)->progress.get_visible(); }

Gtk::Button* PlanManageWidget::action(int index, const std::string& label) {
  auto& r = *rows_.at(index);
  if (label == "Cancel") return r.cancel.get();
  if (label == "Close") return r.close.get();
  if (label == "Depart") return r.depart.get();
  return nullptr;
}

void PlanManageWidget::openDepartPicker(LmfsPlanListPlan plan) {
  // act() tests this again, since an action may have started while the picker was open.
  if (status_.busy()) return;
  const auto now = platform::DateTime::now(page_.storage().clock(), /*local=*/true);
  platform::ui::TimePicker::Options options;
  options.start = {now.hour(), now.minute()};
  options.sunrise = sunrise_;
  options.sunset = sunset_;
  options.confirmText = "ACTIVATE";
  // Null when the tab is not inside a window.
  auto* window = dynamic_cast<Gtk::Window*>(root_.get_toplevel());
  picker_.reset();
  picker_ = std::make_unique<platform::ui::TimePicker>(
      window, options,
      [this, plan](platform::ui::ClockTime t) {
        // Today's local date at the chosen time.
        const auto today = platform::DateTime::now(page_.storage().clock(), /*local=*/true);
        const auto at = platform::DateTime::fromLocalFields(today.year(), today.month(), today.day(), t.hour, t.minute);
        // A local time can be missing on the day clocks go forward, for example 02:30 when they
        // jump from 02:00 to 03:00.
        if (!at) {
          page_.toast("There is no such local time today");
          return;
        }
        act(Action::Depart, plan, PlanFileForm::stringTime(at->ms()));
      },
      [this, alive = alive_.watch()] {
        platform::postToMain([this, alive] {
          if (alive) picker_.reset();
        });
      });
  picker_->present();
}

void PlanManageWidget::act(Action action, const LmfsPlanListPlan& plan, std::string actualDeparture) {
  // One action at a time: a second press while one runs would close or cancel twice.
  if (status_.busy()) return;
  auto client = page_.newRelayClient();
  // Set before build(), whose redraw then shows the rows as busy at once.
  status_.start();
  build();
  platform::detach(runAction(this, alive_.watch(), std::move(client), action, plan, std::move(actualDeparture)),
                   "acting on a filed plan");
}

// Static, with its own copy of the plan and ownership of the client, so the request runs to its
// end even when the tab is closed. `self` may be used after the wait only once `alive` has been
// tested.
platform::Task<void> PlanManageWidget::runAction(PlanManageWidget* self, platform::Liveness::Watch alive,
                                                 std::unique_ptr<LmfsInterface> client, Action action,
                                                 LmfsPlanListPlan plan, std::string actualDeparture) {
  // Only Depart sends the version stamp and the actual departure time; the other two need just the
  // flight id.
  platform::Task<std::string> request =
      action == Action::Depart  ? client->activateFlightPlan(plan.flightId, plan.versionStamp, actualDeparture)
      : action == Action::Close ? client->closeFlightPlan(plan.flightId)
                                : client->cancelFlightPlan(plan.flightId);
  co_await request;
  if (!client->error().empty()) platform::log::info("relay request ended: " + client->failureReason());
  if (!alive) co_return;
  // Ends the busy state before build() redraws. The new fetch also overtakes the one act()
  // started, whose list may date from before the action.
  self->status_.end(requestResultText(*client));
  self->build();
}

}  // namespace brenmoor

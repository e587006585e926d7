/*
 * Builds the tab where a route is typed and turns a button press into one asynchronous piece of
 * work. The field's change signal keeps an upper-case copy of the text; press() stores that copy
 * and hands it to run(), which either makes a route and puts it into the active one or fetches
 * recent routes for the page to show. The busy flag spans the work from the press to its answer.
 * Two watches, one for the tab and one for the page, tell run() after its wait what it may still
 * touch.
 */
#include "brenmoor/plan/plan_create_widget.h"

#include "brenmoor/core/storage.h"
#include "brenmoor/plan/plan_create.h"
#include "brenmoor/plan/plan_file_form.h"
#include "brenmoor/tools/aircraft.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::string PlanCreateWidget::helpText(const std::string& email) {
  std::string text =
      "Create As Entered: Enter all the waypoints separated by spaces in the Route box.\n"
      "Create IFR Preferred Route/Show IFR ATC Routes: Enter the departure and the destination separated by a "
      "space in the Route box.\n\n";
  if (!email.empty()) return text + "Using " + kProviderSiteName + " account " + email;
  return text + "Set " + kProviderSiteName + " account in the app introduction screen.";
}

PlanCreateWidget::PlanCreateWidget(PlanActionScreen& page) : page_(page) {
  Storage& storage = page_.storage();
  routeText_ = storage.settings.isInitialised() ? storage.settings.getLastRouteEntry() : std::string();
  makeHeading(heading_, "Create");
  route_.set_placeholder_text("Route");
  route_.set_tooltip_text("Route");
  route_.set_hexpand(true);
  // Set before the change handler is connected, so the stored text fills the field without passing
  // through that handler.
  route_.set_text(trimmed(routeText_));
  route_.signal_changed().connect([this] { routeText_ = upperCase(route_.get_text().raw()); });
  help_ = std::make_unique<InfoButton>(helpText(page_.accountEmail()));
  routeRow_.pack_start(route_, Gtk::PACK_EXPAND_WIDGET);
  routeRow_.pack_start(*help_, Gtk::PACK_SHRINK);

  asEntered_.signal_clicked().connect([this] { press(Work::AsEntered); });
  preferred_.signal_clicked().connect([this] { press(Work::Preferred); });
  atcRoutes_.signal_clicked().connect([this] { press(Work::AtcRoutes); });
  progress_.set_halign(Gtk::ALIGN_START);

  root_.pack_start(heading_, Gtk::PACK_SHRINK);
  root_.pack_start(progress_, Gtk::PACK_SHRINK);
  root_.pack_start(routeRow_, Gtk::PACK_SHRINK);
  for (Gtk::Button* b : {&asEntered_, &preferred_, &atcRoutes_}) {
    b->set_halign(Gtk::ALIGN_START);
    root_.pack_start(*b, Gtk::PACK_SHRINK);
  }
  root_.show_all();
  // show_all() has just made the spinner visible as well, so the idle state is set after it to
  // hide the spinner again.
  setBusy(false);
}

PlanCreateWidget::~PlanCreateWidget() { alive_.end(); }

void PlanCreateWidget::setBusy(bool busy) {
  busy_ = busy;
  progress_.set_visible(busy);
  if (busy) {
    progress_.start();
  } else {
    progress_.stop();
  }
}

void PlanCreateWidget::press(Work work) {
  if (busy_) return;
  std::string text = trimmed(routeText_);
  // Stored before the outcome is known, so a text that yields no route is kept too.
  platform::detach(page_.storage().settings.setLastRouteEntry(text), "storing the route text");
  setBusy(true);
  platform::detach(run(this, alive_.watch(), &page_, page_.watch(), work, std::move(text)), "creating a route");
}

platform::Task<void> PlanCreateWidget::run(PlanCreateWidget* self, platform::Liveness::Watch alive,
                                           PlanActionScreen* page, platform::Liveness::Watch pageAlive, Work work,
                                           std::string text) {
  // Taken before any wait: the page may be gone when the answer comes, and the active route is
  // then reached through this reference, not through the page.
  Storage& storage = page->storage();
  if (work == Work::AtcRoutes) {
    const auto words = PlanRoute::words(text);
    // Words after the second are ignored: "AAA BBB CCC" asks for the routes from AAA to BBB.
    if (words.size() < 2) {
      self->setBusy(false);
      page->toast(kNeedTwoAirports);
      co_return;
    }
    auto client = page->newRelayClient();
    auto asking = client->getRoute(words[0], words[1]);
    std::vector<LmfsRoute> routes = co_await asking;
    // The tab and the page are checked separately, each before its own use; with the page gone
    // there is nowhere to show routes or an error.
    if (alive) self->setBusy(false);
    if (!pageAlive) co_return;
    if (!client->error().empty()) {
      page->toast(requestResultText(*client));
    } else {
      page->showRecentRoutes(std::move(routes));
    }
    co_return;
  }

  platform::Task<MadeRoute> making =
      work == Work::AsEntered
          ? createAsEntered(std::move(text), storage.route.sources())
          : createPreferred(std::move(text), platform::text::intToText(storage.route.altitude), page->newRouteFinder(),
                            storage.route.sources());
  MadeRoute made = co_await making;
  if (alive) self->setBusy(false);
  if (made.route) {
    // Taken also when the page has gone meanwhile.
    replaceActiveRoute(storage.route, *made.route);
    if (pageAlive) page->closePage();
  } else if (pageAlive) {
    page->toast(made.problem);
  }
}

}  // namespace brenmoor

// The plan actions page under Xvfb, opened from the plan tab's Actions button over a started shared
// state, against a loopback flight-service relay and a loopback route finder: saved plans saved,
// loaded, loaded reversed and deleted; routes created from text, from the route finder and from the
// recent ATC routes; the form filled from the route and a profile, filed and briefed; filed plans
// listed, departed, closed and cancelled; and relays and finders that fail or hang, with the route
// and the form kept.

#include "brenmoor/plan/plan_action_screen.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/core/storage.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/plan/plan_create.h"
#include "brenmoor/plan/plan_create_widget.h"
#include "brenmoor/plan/plan_file_widget.h"
#include "brenmoor/plan/plan_load_save_widget.h"
#include "brenmoor/plan/plan_manage_widget.h"
#include "brenmoor/plan/plan_screen.h"
#include "brenmoor/plan/recent_routes_dialog.h"
#include "brenmoor/shell/main_app.h"
#include "brenmoor/shell/shell_context.h"
#include "brenmoor/tools/aircraft.h"
#include "platform/async/testing/run_loop.h"
#include "platform/http/testing/test_server.h"
#include "platform/ui/navigator.h"
#include "tests/brenmoor/core/storage_support.h"
#include "tests/brenmoor/destination/navdb_fixture.h"
#include "tests/brenmoor/tools/tool_screen_support.h"
#include "tests/platform/ui/ui_test_support.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::http::HttpClient;
using platform::http::testing::decodeFormBody;
using platform::http::testing::RecordedRequest;
using platform::http::testing::Reply;
using platform::http::testing::TestServer;
using platform::testing::runTask;
using platform::testing::runUntil;
using tooltest::tap;
using Form = PlanFileForm;
using namespace std::chrono_literals;

constexpr const char* kJson = "application/json";
constexpr const char* kEmail = "pilot@example.com";
// Upper limit for waits that depend on a request. It has to stay well above the clients' own
// time-outs of 4 s and 2 s, or the hanging-server tests would give up before the request does.
constexpr auto kLong = std::chrono::seconds(20);

// Two routes, so the dialog is expected to show two rows, titled with the route text in this
// order.
const char* kRoutesReply = R"({"returnStatus":true,"atcRecentIFRRoutes":[
    {"route":"KBOS BOS5 MERIT KBED","count":4,"lastDepartureTime":1714571100000},
    {"route":"KBOS DCT KBED","count":2,"lastDepartureTime":1714500000000}]})";
// One plan in each of three states, because the state decides which buttons a row gets. The tests
// address the plans by position, so the order matters. The version stamp of FP-1 has to come back
// when that plan is activated.
const char* kPlansReply = R"({"returnStatus":true,"flightPlanSummary":[
    {"flightId":"FP-1","currentState":"PROPOSED","versionStamp":"7","aircraftIdentifier":"N1",
     "icaoSummaryFields":{"destination":{"locationIdentifier":"KBED"},"departure":{"locationIdentifier":"KBOS"}}},
    {"flightId":"FP-2","currentState":"ACTIVE","versionStamp":"3","aircraftIdentifier":"N2",
     "icaoSummaryFields":{"destination":{"locationIdentifier":"KOWD"},"departure":{"locationIdentifier":"KBED"}}},
    {"flightId":"FP-3","currentState":"CANCELLED","versionStamp":"1","aircraftIdentifier":"N3",
     "icaoSummaryFields":{"destination":{"locationIdentifier":"KSLN"},"departure":{"locationIdentifier":"KOWD"}}}]})";
// Logan and Hanscom in the route finder's coordinate form.
const char* kFinderAnswer =
    "<td>N42&deg;21'46.60\" W71&deg;0'22.80\"</td>\n<td>N42&deg;28'11.83\" W71&deg;17'20.51\"</td>\n";

// Returns the first form field of that name. The marker for a missing field keeps "not sent" apart
// from "sent empty", and lets a comparison fail with a readable value.
std::string fieldOf(const RecordedRequest& request, const std::string& name) {
  for (const auto& [key, value] : decodeFormBody(request.body)) {
    if (key == name) return value;
  }
  return "(absent)";
}

// Runs the real screens over a fresh storage directory for each test, with two loopback servers in
// place of the services. The servers, the clients and the clock are declared before the navigator
// and window, so they outlive the screens that use them.
class PlanActionScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { uitest::initGtk(); }

  void SetUp() override {
    // The process id keeps test processes that run side by side apart. Tests within one process
    // share the name, so whatever is there is removed first.
    root_ = fs::temp_directory_path() / ("plan-actions-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "docs" / "tarlow");
    testing::buildNavDb(root_ / "docs" / "tarlow" / "main.db");
    storage_ = std::make_unique<Storage>(test::testStorageConfig(root_, clock_));
    runTask(storage_->init());
    // Both hosts point at loopback servers before a screen exists, so no request made by the page
    // leaves the machine.
    runTask(storage_->settings.setServiceHost(Service::Relay, relay_.baseUrl()));
    runTask(storage_->settings.setServiceHost(Service::RouteFinder, finder_.baseUrl()));
    runTask(storage_->settings.setEmail(kEmail));

    // The relay has one path for every operation and tells them apart by a form field. The handler
    // reads `plans_` and `refusal_` at each request, so a test can change the answers while the
    // page is open.
    relay_.route(LmfsInterface::kLmfsPath, [this](const RecordedRequest& request) {
      const auto operation = fieldOf(request, "kestinMethod");
      if (operation == "util/routeSearch") return Reply{200, {{"Content-Type", kJson}}, kRoutesReply};
      // Lists are answered before the refusal is looked at. A test that sets `refusal_` therefore
      // makes filing, briefing, closing and the like fail, while the plan list still loads.
      if (operation.ends_with("/retrieveFlightPlanSummaries")) return Reply{200, {{"Content-Type", kJson}}, plans_};
      if (!refusal_.empty()) {
        // A refusal is a successful HTTP answer whose body says false, unlike the 500 used
        // elsewhere for a relay that fails. The text is pasted into the JSON as it is, so it must
        // hold no quotes or backslashes.
        return Reply{200, {{"Content-Type", kJson}}, R"({"returnStatus":false,"returnMessage":")" + refusal_ + "\"}"};
      }
      return Reply{200, {{"Content-Type", kJson}}, R"({"returnStatus":true})"};
    });
    finder_.reply(RouteFinder::kLoginPath, 200, "welcome");
    finder_.reply(RouteFinder::kRoutePath, 200, kFinderAnswer);

    PlanActionServices services;
    services.relayHttp = &relayHttp_;
    // A factory rather than a finder, so each call builds one from the stored settings and the
    // client with the short time-out.
    services.routeFinder = [this] { return RouteFinder(storage_->settings, finderHttp_); };
    platform::ui::Navigator::RouteTable routes;
    // The navigator does not exist yet when this table is filled. Its pointer is read inside the
    // lambda, which runs once the navigator has been made; captured by value here it would be
    // null.
    routes["/"] = [this](const std::any&) -> std::unique_ptr<platform::ui::Screen> {
      return std::make_unique<PlanScreen>(
          *storage_, navigator_.get(),
          [](std::vector<Coordinate>) { return platform::Task<std::vector<double>>::ready({}); });
    };
    // `services` is a local of this method, and the table outlives it, so the lambda keeps its own
    // copy.
    routes[PlanScreen::kActionsRoute] = [this, services](const std::any&) -> std::unique_ptr<platform::ui::Screen> {
      return std::make_unique<PlanActionScreen>(*storage_, services);
    };
    navigator_ = std::make_unique<platform::ui::Navigator>(std::move(routes));
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(1000, 900);
    window_->add(*navigator_);
    navigator_->start("/");
    window_->show_all();
    ASSERT_TRUE(uitest::settle(*window_));
  }

  void TearDown() override {
    // Every test waits for its own requests to end; the screens' reads finish here, before the
    // state goes.
    if (window_) window_->remove();
    navigator_.reset();
    window_.reset();
    // Database work still queued by the screens is finished first, then the main loop runs what
    // that work left for it. Both happen while the storage still exists.
    platform::db::DbWorker::drain();
    platform::testing::runPending();
    storage_.reset();
    // The database helper is one instance for the whole process. Its path is cleared before the
    // directory is deleted, so the next test does not start with a path into files that are gone.
    runTask(data::MainDatabaseHelper::instance().setPath(""));
    fs::remove_all(root_);
  }

  // Null when another screen is on top, and so is `page()` below. The tests use that to wait for a
  // screen to appear.
  PlanScreen* planTab() { return dynamic_cast<PlanScreen*>(navigator_->top()); }

  PlanActionScreen* page() { return dynamic_cast<PlanActionScreen*>(navigator_->top()); }

  // Opens the page with the plan tab's Actions button, on the tab of that index.
  PlanActionScreen& open(int tab = 0) {
    // The plan tab must be on top when this is called. The reference returned belongs to the page
    // just opened and is no good once that page closes, which is why the tests take a new one
    // after each reopening.
    auto* plan = dynamic_cast<PlanScreen*>(navigator_->top());
    EXPECT_NE(plan, nullptr);
    EXPECT_NE(plan->actionsButton(), nullptr);
    EXPECT_TRUE(tap(*plan->actionsButton()));
    EXPECT_TRUE(runUntil([&] { return page() != nullptr; }));
    if (tab != 0) {
      EXPECT_TRUE(tap(page()->tabButton(tab)));
    }
    EXPECT_TRUE(runUntil([&] { return page()->selected() == tab; }));
    return *page();
  }
  // Depth 1 is the plan tab alone and depth 2 the plan tab with the actions page over it.
  bool pageClosed() {
    return runUntil([&] { return navigator_->depth() == 1; }, kLong);
  }

  // The active route as stored in the navigation database's terms.
  void routeOf(const std::vector<std::string>& ids) {
    // The ids are joined into one text, such as "KBOS LWM KBED ", and go through the same function
    // as typed routes, so the waypoints come from the navigation database.
    std::string text;
    for (const auto& id : ids) text += id + " ";
    auto made = runTask(createAsEntered(text, {}));
    ASSERT_TRUE(made.route) << made.problem;
    replaceActiveRoute(storage_->route, *made.route);
  }
  std::vector<std::string> routeIds() const {
    std::vector<std::string> out;
    for (const auto& w : storage_->route.waypoints) out.push_back(w->destination()->locationID);
    return out;
  }
  // Matches the end of the operation name, so "FP-2/close" finds the closing of that one plan
  // whatever stands before it.
  std::vector<RecordedRequest> relayAsked(const std::string& operationEnd) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : relay_.requestsTo(LmfsInterface::kLmfsPath)) {
      if (fieldOf(r, "kestinMethod").ends_with(operationEnd)) out.push_back(r);
    }
    return out;
  }

  fs::path root_;
  // Fixed at 16:00 UTC on 1 May 2024. The departure test works out "today" from this clock, not
  // from the machine's date.
  platform::FakeClock clock_{platform::DateTime::fromUtcFields(2024, 5, 1, 16, 0)->ms()};
  std::unique_ptr<Storage> storage_;
  TestServer relay_;
  TestServer finder_;
  // Answers of the relay handler that a test may replace. An empty `refusal_` means every action
  // is accepted.
  std::string plans_ = kPlansReply;
  std::string refusal_;
  // Short time-outs, so that a server that never answers ends the request within the test.
  HttpClient relayHttp_{platform::http::ClientConfig{.timeout = 4s}};
  HttpClient finderHttp_{platform::http::ClientConfig{.timeout = 2s}};
  std::unique_ptr<platform::ui::Navigator> navigator_;
  std::unique_ptr<Gtk::Window> window_;
};

// The fixture fills its own route table, so the other tests would pass even if the application
// never registered the page. This one looks at the application's table.
TEST_F(PlanActionScreenTest, TheAppOpensThePageFromThePlanTab) {
  ShellContext context(*storage_);
  EXPECT_EQ(MainApp::routes(context).count(PlanScreen::kActionsRoute), 1u);
}

// Follows one plan through the whole list: saved, saved again, loaded both ways and deleted. Each
// opening of the page is a new one, so the list is waited for every time.
TEST_F(PlanActionScreenTest, SaveLoadLoadReversedAndDelete) {
  routeOf({"KBOS", "LWM", "KBED"});
  storage_->route.name = "Trip";
  auto& p = open();
  auto* tab = p.loadSave();
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(runUntil([&] { return tab->contentShown(); }));
  EXPECT_EQ(tab->nameField().get_text(), "Trip") << "the route's name is offered";
  EXPECT_TRUE(tab->names().empty());

  tab->nameField().set_text("Boston round");
  ASSERT_TRUE(tap(tab->saveButton()));
  // The first read, then the one after the save.
  ASSERT_TRUE(runUntil([&] { return tab->readsDone() >= 2 && tab->names() == std::vector<std::string>{"Boston round"}; }));
  // Saving also gives the active route the name it was saved under, in place of "Trip".
  EXPECT_EQ(storage_->route.name, "Boston round");
  // Saved again under the same name: once the list is read again, it is shown once.
  ASSERT_TRUE(tap(tab->saveButton()));
  // One name is already listed from the first save, so the size alone would pass at once. The
  // third read is what shows that the second save added no duplicate.
  ASSERT_TRUE(runUntil([&] { return tab->readsDone() >= 3 && tab->names().size() == 1; }));
  EXPECT_EQ(runTask(storage_->userDatabase().getPlans()), std::vector<std::string>{"Boston round"});

  // Load reversed: the page closes and the route runs backwards under the plan's name.
  storage_->route.name = "Other";
  tab->menuItem(0, "Load Reversed").activate();
  ASSERT_TRUE(pageClosed());
  ASSERT_TRUE(runUntil([&] { return routeIds() == std::vector<std::string>{"KBED", "LWM", "KBOS"}; }));
  // The active route was renamed to "Other" just before the load, so this name can only have come
  // from the plan.
  EXPECT_EQ(storage_->route.name, "Boston round");
  EXPECT_TRUE(storage_->route.isCurrent(0));
  ASSERT_TRUE(runUntil([&] { return planTab() && planTab()->rowCount() == 3; })) << "the plan tab shows the new route";

  auto& again = open();
  ASSERT_TRUE(runUntil([&] { return again.loadSave()->names().size() == 1; }));
  again.loadSave()->menuItem(0, "Load").activate();
  ASSERT_TRUE(pageClosed());
  // The active route ran backwards before this load. Getting the first order again shows that
  // loading reversed turned the loaded route and left the stored plan as it was.
  ASSERT_TRUE(runUntil([&] { return routeIds() == std::vector<std::string>{"KBOS", "LWM", "KBED"}; }));

  auto& third = open();
  ASSERT_TRUE(runUntil([&] { return third.loadSave()->names().size() == 1; }));
  third.loadSave()->menuItem(0, "Delete").activate();
  ASSERT_TRUE(runUntil([&] { return third.loadSave()->names().empty(); }));
  EXPECT_TRUE(runTask(storage_->userDatabase().getPlans()).empty());
  EXPECT_EQ(navigator_->depth(), 2u) << "a delete keeps the page open";
}

// Covers a text with no known word and then one with two. A failure must leave both the route and
// the page alone; a success replaces the route and closes the page.
TEST_F(PlanActionScreenTest, CreateFromTextKeepsTheRouteWhenNothingIsKnown) {
  routeOf({"KBOS", "KBED"});
  auto& p = open(1);
  auto* tab = p.create();
  ASSERT_NE(tab, nullptr);
  EXPECT_NE(tab->help().text().find(std::string("Using ") + kProviderSiteName + " account " + kEmail),
            std::string::npos);

  // Nothing known: the route stays, the page stays, a toast says why.
  tab->routeField().set_text("nowhere else");
  ASSERT_TRUE(tap(tab->asEnteredButton()));
  ASSERT_TRUE(runUntil([&] { return p.toasts().showing() && !tab->busy(); }, kLong));
  EXPECT_EQ(p.toasts().text(), kNoKnownWaypoint);
  EXPECT_EQ(routeIds(), (std::vector<std::string>{"KBOS", "KBED"}));
  // The entry is stored even though it made no route, so the user can correct it later instead of
  // typing it again.
  EXPECT_EQ(storage_->settings.getLastRouteEntry(), "NOWHERE ELSE");

  tab->routeField().set_text("  kowd lwm  ");
  // Reading the field only changes the case. The spaces around the text go when it is stored: "
  // kowd lwm  " reads as "  KOWD LWM  " and is kept as "KOWD LWM".
  EXPECT_EQ(tab->routeText(), "  KOWD LWM  ");
  ASSERT_TRUE(tap(tab->asEnteredButton()));
  ASSERT_TRUE(pageClosed());
  EXPECT_EQ(routeIds(), (std::vector<std::string>{"KOWD", "LWM"}));
  EXPECT_EQ(storage_->route.name, PlanRoute::kNewPlan);
  EXPECT_TRUE(storage_->route.isCurrent(0));
  EXPECT_EQ(storage_->settings.getLastRouteEntry(), "KOWD LWM") << "kept trimmed, in upper case";

  // The next time the tab opens it offers that text.
  auto& again = open(1);
  EXPECT_EQ(again.create()->routeField().get_text(), "KOWD LWM");
}

// The active route starts as KOWD alone, so the route found in the first step cannot be mistaken
// for the one that was there. The finder then stops answering for the rest of the test.
TEST_F(PlanActionScreenTest, PreferredRouteAndAFinderThatHangsOrFails) {
  routeOf({"KOWD"});
  storage_->route.altitude = 5000;
  auto& p = open(1);
  p.create()->routeField().set_text("kbos kbed");
  ASSERT_TRUE(tap(p.create()->preferredButton()));
  ASSERT_TRUE(pageClosed());
  EXPECT_EQ(routeIds(), (std::vector<std::string>{"KBOS", "KBED"}));
  const auto asks = finder_.requestsTo(RouteFinder::kRoutePath);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_NE(asks[0].body.find("5000"), std::string::npos) << "the route's altitude is asked for";

  // A finder that never answers: busy until the time-out, presses meanwhile do nothing, and the
  // route stays.
  finder_.neverAnswer(RouteFinder::kRoutePath);
  auto& q = open(1);
  auto* tab = q.create();
  ASSERT_TRUE(tap(tab->preferredButton()));
  ASSERT_TRUE(runUntil([&] { return tab->busy(); }));
  EXPECT_TRUE(tab->progress().get_visible());
  // The tap itself succeeds because the press is delivered; the checks after the time-out show
  // that it had no effect.
  ASSERT_TRUE(tap(tab->asEnteredButton()));
  ASSERT_TRUE(runUntil([&] { return !tab->busy(); }, kLong));
  EXPECT_FALSE(tab->progress().get_visible());
  EXPECT_TRUE(q.toasts().showing());
  EXPECT_NE(q.toasts().text(), "");
  EXPECT_EQ(routeIds(), (std::vector<std::string>{"KBOS", "KBED"}));
  // The text in the field would make the same two waypoints if the second press had been obeyed,
  // so the ids cannot tell. A route made would have closed the page, and the depth shows that it
  // did not.
  EXPECT_EQ(navigator_->depth(), 2u);

  // Leaving the tab while busy and coming back shows it idle with the stored text; the request
  // that ends meanwhile only says why it made nothing.
  q.toasts().dismiss();
  ASSERT_TRUE(tap(tab->preferredButton()));
  // The widget is asked for again from here on instead of using `tab`, so that the checks look at
  // the one shown after the tabs are switched.
  ASSERT_TRUE(runUntil([&] { return q.create()->busy(); }));
  ASSERT_TRUE(tap(q.tabButton(0)));
  ASSERT_TRUE(tap(q.tabButton(1)));
  EXPECT_FALSE(q.create()->busy());
  EXPECT_EQ(q.create()->routeField().get_text(), "KBOS KBED");
  // The earlier toast was dismissed before the second request, so a toast showing now comes from
  // that request, although the tab it was started from has been left.
  ASSERT_TRUE(runUntil([&] { return q.toasts().showing(); }, kLong));
  EXPECT_FALSE(q.create()->busy());
  EXPECT_EQ(routeIds(), (std::vector<std::string>{"KBOS", "KBED"}));
}

// Goes through three outcomes on one page: a text refused before anything is sent, a list shown in
// a dialog, and a relay error. None of them closes the page or makes a route.
TEST_F(PlanActionScreenTest, RecentAtcRoutesAndARelayThatFails) {
  auto& p = open(1);
  auto* tab = p.create();
  tab->routeField().set_text("KBOS");
  ASSERT_TRUE(tap(tab->atcRoutesButton()));
  ASSERT_TRUE(runUntil([&] { return p.toasts().showing(); }));
  EXPECT_EQ(p.toasts().text(), kNeedTwoAirports);
  EXPECT_FALSE(tab->busy()) << "one word: idle at once";
  EXPECT_EQ(p.recentRoutes(), nullptr);
  EXPECT_TRUE(relayAsked("routeSearch").empty());

  tab->routeField().set_text("KBOS KBED");
  ASSERT_TRUE(tap(tab->atcRoutesButton()));
  ASSERT_TRUE(runUntil([&] { return p.recentRoutes() != nullptr; }, kLong));
  EXPECT_FALSE(tab->busy());
  auto* dialog = p.recentRoutes();
  ASSERT_EQ(dialog->rowCount(), 2);
  EXPECT_EQ(dialog->title(0).get_text(), "KBOS BOS5 MERIT KBED");
  EXPECT_TRUE(dialog->title(0).get_selectable());
  EXPECT_EQ(dialog->subtitle(0).get_text().substr(0, 18), "Last Departure at ");
  // The first 18 characters are the words checked above. The other 16 are the length of a time
  // such as "2024-05-01 13:45"; only the length is compared, so the check holds in any time zone.
  EXPECT_EQ(dialog->subtitle(0).get_text().size(), 18u + 16u);
  const auto asked = relayAsked("routeSearch");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(fieldOf(asked[0], "departure"), "KBOS");
  EXPECT_EQ(fieldOf(asked[0], "destination"), "KBED");
  ASSERT_TRUE(tap(dialog->closeButton()));
  ASSERT_TRUE(runUntil([&] { return p.recentRoutes() == nullptr; }));
  EXPECT_EQ(navigator_->depth(), 2u) << "the page stays";

  // A relay that fails: no list, the reason in a toast.
  relay_.reply(LmfsInterface::kLmfsPath, 500, "down");
  // The fixed reply now stands in for the handler from the set-up, so every operation on the path
  // gets the 500.
  ASSERT_TRUE(tap(tab->atcRoutesButton()));
  ASSERT_TRUE(runUntil([&] { return !tab->busy() && p.toasts().showing(); }, kLong));
  EXPECT_EQ(p.toasts().text().rfind("Failed", 0), 0u) << p.toasts().text();
  EXPECT_EQ(p.recentRoutes(), nullptr);
}

// Fills the form from the profile, the route and typed text, then compares the fields the relay
// receives. The same form is then sent for a briefing that is refused.
TEST_F(PlanActionScreenTest, TheFormFilledFromTheRouteAndAProfileIsFiledAndBriefed) {
  Aircraft n172 = Aircraft::empty();
  n172.tail = "N172EF";
  n172.type = "C172";
  n172.fuelEndurance = "4.5";
  n172.pic = "JANE DOE";
  runTask(storage_->userDatabase().addAircraft(n172.toMap()));
  // A profile that cannot be read does not hide the others.
  auto broken = Aircraft::empty();
  broken.tail = "N0BAD";
  auto brokenRow = broken.toMap();
  // Replaces the type with an empty value, so the row is in the table but cannot be turned into a
  // profile.
  brokenRow["type"] = platform::db::Value{};
  runTask(storage_->userDatabase().addAircraft(brokenRow));
  Aircraft pa28 = Aircraft::empty();
  pa28.tail = "N28PA";
  runTask(storage_->userDatabase().addAircraft(pa28.toMap()));

  routeOf({"KBOS", "LWM", "MHT", "KBED"});
  storage_->route.altitude = 4500;
  runTask(storage_->settings.setUnits("Imperial"));
  // True airspeed is kept in the user's units, here miles per hour, while a plan is filed in
  // knots: 115 mph is about 99.9 kt, offered as 100.
  runTask(storage_->settings.setTas(115));
  storage_->units = std::make_shared<UnitConversion>(UnitConversion::kImperial);

  auto& p = open(2);
  auto* tab = p.file();
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(runUntil([&] { return tab->contentShown(); }));
  std::vector<std::string> tails;
  for (auto* b : tab->buttons(Form::AircraftId)) tails.push_back(b->get_label());
  EXPECT_EQ(tails, (std::vector<std::string>{"N28PA", "N172EF"})) << "newest first, the broken one left out";
  EXPECT_EQ(tab->statusIcon().text(), std::string("Using ") + kProviderSiteName + " account '" + kEmail + "'");
  EXPECT_EQ(tab->field(Form::AircraftEquipment).get_text(), "S");

  ASSERT_TRUE(tap(tab->button(Form::AircraftId, "N172EF")));
  ASSERT_TRUE(runUntil([&] { return tab->field(Form::AircraftId).get_text() == "N172EF"; }));
  // The profile holds decimal hours. Of "4.5", the whole part gives 4H and the half hour 30M.
  EXPECT_EQ(tab->field(Form::FuelEndurance).get_text(), "4H30M");
  EXPECT_EQ(tab->field(Form::PilotInCommand).get_text(), "JANE DOE");

  // `clicked()` emits the signal directly, without a pointer press, so it works for a button
  // wherever it lies on the page.
  tab->button(Form::Departure, "Planned").clicked();
  tab->button(Form::Destination, "Planned").clicked();
  tab->button(Form::Route, "Planned").clicked();
  tab->button(Form::FlightRule, "IFR").clicked();
  tab->button(Form::FlightType, "General Aviation").clicked();
  tab->button(Form::PeopleOnBoard, "2").clicked();
  EXPECT_EQ(tab->buttons(Form::CruisingSpeed).front()->get_label(), "100") << "115 mph is filed as 100 kt";
  tab->buttons(Form::CruisingSpeed).front()->clicked();
  // Altitude is filed in hundreds of feet with three digits, so 4500 becomes "045".
  EXPECT_EQ(tab->buttons(Form::Altitude).front()->get_label(), "045");
  tab->buttons(Form::Altitude).front()->clicked();
  EXPECT_EQ(tab->field(Form::Departure).get_text(), "KBOS");
  EXPECT_EQ(tab->field(Form::Destination).get_text(), "KBED");
  // The first and last waypoints are left out because they have fields of their own. Each
  // remaining one is preceded by a space, hence the space at the start.
  EXPECT_EQ(tab->field(Form::Route).get_text(), " LWM MHT");
  EXPECT_EQ(tab->field(Form::CruisingSpeed).get_text(), "100");
  tab->field(Form::DepartureTime).set_text("2024-05-01 13:45");
  tab->field(Form::ElapsedTime).set_text("1H5M");
  tab->field(Form::Remarks).set_text("PRACTICE");
  tab->button(Form::DepartureTime, "+1 Day").clicked();
  EXPECT_EQ(tab->field(Form::DepartureTime).get_text(), "2024-05-02 13:45");
  EXPECT_EQ(tab->field(Form::Remarks).get_text(), "PRACTICE");
  // "Local": that local date at the clock time chosen.
  ASSERT_TRUE(tap(tab->button(Form::DepartureTime, "Local")));
  ASSERT_TRUE(runUntil([&] { return tab->picker() != nullptr && tab->picker()->get_visible(); }));
  tab->picker()->setChosen({7, 5});
  ASSERT_TRUE(tap(tab->picker()->confirmButton()));
  // The expected time is worked out in steps so that it holds in any time zone. The field's 13:45
  // is UTC; its local date is taken, which can differ from the UTC date, and 07:05 local is set on
  // that day.
  const auto day = platform::DateTime::fromUtcFields(2024, 5, 2, 13, 45)->toLocal();
  const auto local = platform::DateTime::fromLocalFields(day.year(), day.month(), day.day(), 7, 5);
  std::string departure = Form::stringTime(local->ms());
  ASSERT_TRUE(runUntil([&] { return tab->field(Form::DepartureTime).get_text() == departure; }));
  // Index 10 is the space between date and time. The relay gets a "T" there, with seconds added at
  // the end.
  departure[10] = 'T';

  ASSERT_TRUE(tap(tab->sendButton()));
  // Waits for the recorded request as well as for the idle state, since the form is also idle
  // before the press has been handled.
  ASSERT_TRUE(runUntil([&] { return !tab->status().busy() && relayAsked("FP/file").size() == 1; }, kLong));
  const auto filed = relayAsked("FP/file").front();
  EXPECT_EQ(fieldOf(filed, "aircraftIdentifier"), "N172EF");
  EXPECT_EQ(fieldOf(filed, "departure"), "KBOS");
  EXPECT_EQ(fieldOf(filed, "destination"), "KBED");
  EXPECT_EQ(fieldOf(filed, "speedKnots"), "100");
  EXPECT_EQ(fieldOf(filed, "altitudeTypeA"), "045");
  EXPECT_EQ(fieldOf(filed, "departureInstant"), departure + ":00");
  // The durations typed in the form get the ISO 8601 prefix: 1H5M is sent as PT1H5M.
  EXPECT_EQ(fieldOf(filed, "flightDuration"), "PT1H5M");
  EXPECT_EQ(fieldOf(filed, "fuelOnBoard"), "PT4H30M");
  EXPECT_EQ(fieldOf(filed, "suppRemarks"), "PRACTICE");
  EXPECT_EQ(fieldOf(filed, "webUserName"), kEmail);
  EXPECT_EQ(tab->statusIcon().kind(), "check");

  // A refused briefing: the relay's words in red; the form is kept.
  refusal_ = "Route not understood";
  ASSERT_TRUE(tap(tab->briefButton()));
  ASSERT_TRUE(runUntil([&] { return !tab->status().busy() && relayAsked("FP/routeBriefing").size() == 1; }, kLong));
  EXPECT_EQ(fieldOf(relayAsked("FP/routeBriefing").front(), "briefingType"), "EMAIL");
  EXPECT_EQ(tab->statusIcon().kind(), "information");
  EXPECT_EQ(tab->statusIcon().text(), "Route not understood");
  EXPECT_TRUE(tab->status().red);
  EXPECT_EQ(tab->field(Form::AircraftId).get_text(), "N172EF");
}

// Only the aircraft is filled in; the form is sent all the same. The request then ends through the
// client's 4 s time-out, well inside the wait.
TEST_F(PlanActionScreenTest, ARelayThatHangsEndsAtTheTimeOutAndFilesOnlyOnce) {
  auto& p = open(2);
  auto* tab = p.file();
  ASSERT_TRUE(runUntil([&] { return tab->contentShown(); }));
  tab->field(Form::AircraftId).set_text("N9");
  relay_.neverAnswer(LmfsInterface::kLmfsPath);
  ASSERT_TRUE(tap(tab->sendButton()));
  ASSERT_TRUE(runUntil([&] { return tab->status().busy(); }));
  EXPECT_TRUE(tab->progress().get_visible());
  EXPECT_EQ(tab->statusIcon().kind(), "") << "no status while it runs";
  ASSERT_TRUE(tap(tab->sendButton())) << "a second press while it runs";
  ASSERT_TRUE(runUntil([&] { return !tab->status().busy(); }, kLong));
  // Counts every request on the path, not just filings. That works because the list of filed
  // plans, which would ask the relay too, is on another tab.
  EXPECT_EQ(relay_.requestsTo(LmfsInterface::kLmfsPath).size(), 1u) << "filed once";
  EXPECT_EQ(tab->statusIcon().kind(), "information");
  EXPECT_EQ(tab->statusIcon().text().rfind("Failed: ", 0), 0u) << tab->statusIcon().text();
  EXPECT_TRUE(tab->status().red);
  EXPECT_FALSE(tab->progress().get_visible());
  EXPECT_EQ(tab->field(Form::AircraftId).get_text(), "N9") << "the form is kept";
}

// The relay returns the same three plans throughout, whatever is done to them. The rows and their
// buttons therefore stay the same, and each step can address a plan by its index.
TEST_F(PlanActionScreenTest, FiledPlansAreListedDepartedClosedAndCancelled) {
  auto& p = open(3);
  auto* tab = p.manage();
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(runUntil([&] { return tab->rowCount() == 3 && !tab->fetching(); }, kLong));
  EXPECT_FALSE(tab->listProgress().get_visible());
  EXPECT_EQ(tab->rowTitle(0), "KBOS -> KBED (N1)");
  EXPECT_EQ(tab->rowState(0), "PROPOSED");
  struct Buttons {
    bool cancel, close, depart;
  };
  // In the order of the plans in the reply: a proposed plan can be cancelled or departed, an
  // active one only closed, and the cancelled one still has its Cancel button, which is pressed
  // further down.
  const std::vector<Buttons> expected{{true, false, true}, {false, true, false}, {true, false, false}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tab->action(i, "Cancel") != nullptr, expected[i].cancel) << i;
    EXPECT_EQ(tab->action(i, "Close") != nullptr, expected[i].close) << i;
    EXPECT_EQ(tab->action(i, "Depart") != nullptr, expected[i].depart) << i;
  }
  EXPECT_EQ(tab->statusIcon(0).text(), std::string("Using ") + kProviderSiteName + " account '" + kEmail + "'");

  // Close, with the states fetched again afterwards.
  const auto fetchesBefore = relayAsked("retrieveFlightPlanSummaries").size();
  ASSERT_TRUE(tap(*tab->action(1, "Close")));
  ASSERT_TRUE(runUntil([&] { return relayAsked("FP-2/close").size() == 1 && !tab->status().busy(); }, kLong));
  // Two more fetches are expected after a close, so with one fetch before it this waits for the
  // third.
  ASSERT_TRUE(runUntil([&] { return relayAsked("retrieveFlightPlanSummaries").size() >= fetchesBefore + 2; }));
  EXPECT_EQ(tab->statusIcon(0).kind(), "check");

  // The next button is looked up only when no fetch is running, since a list that is being read
  // again may replace its rows.
  ASSERT_TRUE(runUntil([&] { return tab->rowCount() == 3 && !tab->fetching(); }));
  ASSERT_TRUE(tap(*tab->action(2, "Cancel")));
  ASSERT_TRUE(runUntil([&] { return relayAsked("FP-3/cancel").size() == 1 && !tab->status().busy(); }, kLong));

  // Depart: the picker's time today, local, filed in UTC.
  ASSERT_TRUE(runUntil([&] { return tab->rowCount() == 3 && !tab->fetching(); }));
  ASSERT_TRUE(tap(*tab->action(0, "Depart")));
  ASSERT_TRUE(runUntil([&] { return tab->picker() != nullptr && tab->picker()->get_visible(); }));
  EXPECT_EQ(tab->picker()->confirmButton().get_label(), "ACTIVATE");
  tab->picker()->setChosen({9, 30});
  ASSERT_TRUE(tap(tab->picker()->confirmButton()));
  ASSERT_TRUE(runUntil([&] { return relayAsked("FP-1/activate").size() == 1 && !tab->status().busy(); }, kLong));
  // The date comes from the test's clock, as a local date. With local time four hours behind UTC,
  // 09:30 on 1 May is sent as 2024-05-01T13:30:00.
  const auto today = platform::DateTime::now(clock_, true);
  const auto at = platform::DateTime::fromLocalFields(today.year(), today.month(), today.day(), 9, 30);
  const auto activated = relayAsked("FP-1/activate").front();
  EXPECT_EQ(fieldOf(activated, "actualDepartureInstant"),
            platform::formatDateTime(at->toUtc(), "yyyy-MM-dd'T'HH:mm") + ":00");
  EXPECT_EQ(fieldOf(activated, "versionStamp"), "7");

  // A refusal shows the relay's words on every row.
  refusal_ = "Plan already closed";
  ASSERT_TRUE(runUntil([&] { return tab->rowCount() == 3 && !tab->fetching(); }));
  // FP-2 was closed above, but the relay still lists it as active, so its Close button is there to
  // be refused.
  ASSERT_TRUE(tap(*tab->action(1, "Close")));
  ASSERT_TRUE(runUntil(
      [&] { return !tab->status().busy() && !tab->fetching() && tab->statusIcon(2).kind() == "information"; }, kLong));
  EXPECT_EQ(tab->statusIcon(2).text(), "Plan already closed");
}

// The list is loaded from the working relay first; only what follows goes to the hanging one. This
// shows that the rows stay while an action runs and that further presses are dropped.
TEST_F(PlanActionScreenTest, AnActionThatHangsKeepsTheListAndRunsOnce) {
  auto& p = open(3);
  auto* tab = p.manage();
  ASSERT_TRUE(runUntil([&] { return tab->rowCount() == 3 && !tab->fetching(); }, kLong));
  // From here on the relay takes requests and never answers them.
  TestServer hanging;
  hanging.neverAnswer(LmfsInterface::kLmfsPath);
  // The host is changed while the page is open. The later requests are counted on the new server,
  // so the page takes the setting as it stands at the time of the request.
  runTask(storage_->settings.setServiceHost(Service::Relay, hanging.baseUrl()));
  ASSERT_TRUE(tap(*tab->action(1, "Close")));
  ASSERT_TRUE(runUntil([&] { return tab->status().busy() && tab->rowCount() == 3; }));
  // The action was started on row 1, yet row 0 is busy as well: one running action blocks all the
  // plans.
  EXPECT_TRUE(tab->rowBusy(0));
  ASSERT_TRUE(tap(*tab->action(1, "Close")));
  ASSERT_TRUE(tap(*tab->action(0, "Cancel")));
  ASSERT_TRUE(runUntil([&] { return !tab->status().busy(); }, kLong));
  std::size_t closes = 0, cancels = 0;
  for (const auto& r : hanging.requestsTo(LmfsInterface::kLmfsPath)) {
    const auto op = fieldOf(r, "kestinMethod");
    // Adds one for each match, as true counts as 1. The operations are told apart because the
    // fetch of the list goes to the same path.
    closes += op.ends_with("/close");
    cancels += op.ends_with("/cancel");
  }
  EXPECT_EQ(closes, 1u);
  EXPECT_EQ(cancels, 0u);
  EXPECT_EQ(tab->status().text.rfind("Failed: ", 0), 0u) << tab->status().text;
  // The fetch has to time out as well, after the action did. It must be over before the test ends,
  // because the hanging server is a local and goes before the screens do.
  ASSERT_TRUE(runUntil([&] { return !tab->fetching(); }, kLong));
  EXPECT_EQ(tab->fetchProblem().rfind("The filed plans could not be fetched: Failed", 0), 0u) << tab->fetchProblem();
  EXPECT_EQ(tab->rowCount(), 0) << "a failed fetch shows no plans";
}

}  // namespace
}  // namespace brenmoor

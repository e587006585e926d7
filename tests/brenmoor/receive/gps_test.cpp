/*
 * Tests Gps against a fake GeoClue service that runs in the same process on a private message bus.
 * The environment starts the bus and points the system bus address at it before the first test;
 * FakeLocationService then owns the service's name for the length of one test. Both sides work
 * through the main loop, so the tests wait with runTask and runUntil, which keep it turning, and
 * never simply sleep. Tests that need the fake service skip themselves when there is no bus, while
 * those for equality, the fallback position and a missing service run anyway.
 */
#include "brenmoor/receive/gps.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cfloat>
#include <limits>
#include <vector>

#include "platform/async/testing/run_loop.h"

using namespace brenmoor;
using platform::testing::runTask;
using platform::testing::runUntil;

namespace {

// The location service lives on the system bus. For this program the "system bus" is a private bus
// of its own (other test programs run at the same time and must not see the fake service), or, when
// no bus daemon can be started, an address that cannot be reached.
GTestDBus* privateBus = nullptr;  // reachable for the whole run

class PrivateBusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    privateBus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(privateBus);
    const char* address = g_test_dbus_get_bus_address(privateBus);
    // Must happen before anything connects to the system bus, since GIO reads the variable when it
    // connects. Without a daemon the address is null, and the path that does not exist keeps the
    // program from falling back to the machine's real bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address ? address : "unix:path=/nonexistent/brenmoor-test-bus", 1);
  }
  // Only the daemon is stopped: waiting for every bus connection to close is not this test's business.
  void TearDown() override { g_test_dbus_stop(privateBus); }
};

// Registered while globals are initialised, so it is in place before the tests run. GoogleTest
// takes ownership of the object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateBusEnvironment);

// The daemon has an address only while it runs, so this also tells whether it could be started.
bool haveBus() { return privateBus && g_test_dbus_get_bus_address(privateBus); }

// GDBus turns away calls and property reads that do not match this description. The order of the
// interfaces matters too: the service picks them by index as manager, client and location.
constexpr const char* kIntrospection = R"(
<node>
  <interface name='org.freedesktop.GeoClue2.Manager'>
    <method name='GetClient'><arg name='client' type='o' direction='out'/></method>
    <method name='CreateClient'><arg name='client' type='o' direction='out'/></method>
    <method name='DeleteClient'><arg name='client' type='o' direction='in'/></method>
    <method name='AddAgent'><arg name='id' type='s' direction='in'/></method>
    <property name='InUse' type='b' access='read'/>
    <property name='AvailableAccuracyLevel' type='u' access='read'/>
  </interface>
  <interface name='org.freedesktop.GeoClue2.Client'>
    <method name='Start'/>
    <method name='Stop'/>
    <property name='Location' type='o' access='read'/>
    <property name='DistanceThreshold' type='u' access='readwrite'/>
    <property name='TimeThreshold' type='u' access='readwrite'/>
    <property name='DesktopId' type='s' access='readwrite'/>
    <property name='RequestedAccuracyLevel' type='u' access='readwrite'/>
    <property name='Active' type='b' access='read'/>
    <signal name='LocationUpdated'><arg name='old' type='o'/><arg name='new' type='o'/></signal>
  </interface>
  <interface name='org.freedesktop.GeoClue2.Location'>
    <property name='Latitude' type='d' access='read'/>
    <property name='Longitude' type='d' access='read'/>
    <property name='Accuracy' type='d' access='read'/>
    <property name='Altitude' type='d' access='read'/>
    <property name='Speed' type='d' access='read'/>
    <property name='Heading' type='d' access='read'/>
    <property name='Description' type='s' access='read'/>
    <property name='Timestamp' type='(tt)' access='read'/>
  </interface>
</node>)";

// The tests fill this by position, so the order of the fields must stay. Seconds and micros match
// the "(tt)" of the Timestamp property.
struct FakeFix {
  double latitude, longitude, accuracy, altitude, speed, heading;
  guint64 seconds, micros;
};

// A stand-in for the desktop location service, owning its name on the test bus. `silent` leaves every
// client request unanswered (a hung service); otherwise it hands out one client whose Start sends
// the first fix.
class FakeLocationService {
 public:
  FakeLocationService(bool silent, unsigned accuracyLevel) : silent_(silent), accuracyLevel_(accuracyLevel) {
    GError* error = nullptr;
    // Connects to the private bus, because the environment has already set the system bus address.
    connection_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!connection_) throw std::runtime_error(error->message);
    node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeLocationService::onCall, &FakeLocationService::onGet,
                                                &FakeLocationService::onSet, {}};
    const char* paths[] = {"/org/freedesktop/GeoClue2/Manager", "/org/freedesktop/GeoClue2/Client/1",
                           "/org/freedesktop/GeoClue2/Location/1", "/org/freedesktop/GeoClue2/Location/2",
                           "/org/freedesktop/GeoClue2/Location/3"};
    // Path 0 gets the manager interface, path 1 the client's, and the other three that of a
    // location. With three location objects a test can publish three fixes at most.
    for (int i = 0; i < 5; ++i) {
      registrations_.push_back(g_dbus_connection_register_object(connection_, paths[i],
                                                                 node_->interfaces[i < 2 ? i : 2], &vtable, this,
                                                                 nullptr, nullptr));
    }
    ownerId_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.GeoClue2", G_BUS_NAME_OWNER_FLAGS_NONE,
                                            &FakeLocationService::onAcquired, nullptr, this, nullptr);
    // The name is granted through the main loop. Waiting here makes sure that a Gps made after the
    // service finds it at once.
    if (!runUntil([this] { return owned_; }, std::chrono::seconds(5))) throw std::runtime_error("name not acquired");
  }
  ~FakeLocationService() {
    // Clients that were just released say goodbye: each started one deletes its client object.
    runUntil([this] { return deleted_ >= started_; }, std::chrono::seconds(5));
    // A held invocation still belongs to the service. Answering with an error uses it up and ends
    // the caller's wait.
    for (auto* invocation : pending_) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "test over");
    }
    g_bus_unown_name(ownerId_);
    for (auto id : registrations_) g_dbus_connection_unregister_object(connection_, id);
    g_dbus_node_info_unref(node_);
    // Sends out what is still queued, such as the error replies, before this reference to the
    // connection is dropped.
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

  // Publishes a new fix as the client's next location.
  void sendFix(const FakeFix& fix) {
    // The fix has to be stored and the number raised before the signal goes out, since a client
    // may read the new location as soon as it hears of it. The first call reports "/" to
    // ".../Location/1", the next ".../Location/1" to ".../Location/2".
    fixes_.push_back(fix);
    const std::string old = currentPath();
    ++current_;
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/GeoClue2/Client/1",
                                  "org.freedesktop.GeoClue2.Client", "LocationUpdated",
                                  g_variant_new("(oo)", old.c_str(), currentPath().c_str()), nullptr);
  }
  // GeoClue reports an unknown altitude as the lowest double and an unknown speed or heading as
  // -1. The 250000 microseconds become 250 ms in the test below.
  FakeFix first{51.5, -0.12, 25, -DBL_MAX, -1, -1, 1706173200, 250000};
  // Client requests received (answered or, when silent, held).
  int clientRequests() const { return clientRequests_; }

 private:
  std::string currentPath() const {
    // "/" is the object path by which GeoClue says that there is no location yet.
    return current_ == 0 ? "/" : "/org/freedesktop/GeoClue2/Location/" + std::to_string(current_);
  }

  static void onAcquired(GDBusConnection*, const gchar*, gpointer self) {
    // Runs in the main loop and ends the constructor's wait.
    static_cast<FakeLocationService*>(self)->owned_ = true;
  }

  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                     GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeLocationService*>(data);
    const std::string m = method;
    if (m == "GetClient" || m == "CreateClient") {
      // Counted before the silent case returns, so a test can see that a request is being held.
      ++self->clientRequests_;
      if (self->silent_) {
        // Returning without an answer leaves the caller waiting. The invocation is kept so that
        // the destructor can still answer it.
        self->pending_.push_back(invocation);
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/org/freedesktop/GeoClue2/Client/1"));
    } else if (m == "Start") {
      // The destructor waits until as many clients have been deleted as were started here.
      ++self->started_;
      g_dbus_method_invocation_return_value(invocation, nullptr);
      // Only the first Start publishes a fix. A client started later gets no signal from this, but
      // its Location property already names the latest one.
      if (self->fixes_.empty()) self->sendFix(self->first);
    } else {
      // Stop and the remaining methods get an empty answer; deletions are counted as well.
      if (m == "DeleteClient") ++self->deleted_;
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  // Serves all three interfaces. Manager and client properties have to be answered first, because
  // below this the path is taken for a location's: the manager's path ends in no number, and the
  // client's ends in a 1 that is not a fix.
  static GVariant* onGet(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* property,
                         GError**, gpointer data) {
    auto* self = static_cast<FakeLocationService*>(data);
    const std::string p = property;
    if (p == "AvailableAccuracyLevel") return g_variant_new_uint32(self->accuracyLevel_);
    if (p == "InUse" || p == "Active") return g_variant_new_boolean(TRUE);
    // "/" until the first fix has been published.
    if (p == "Location") return g_variant_new_object_path(self->currentPath().c_str());
    if (p == "DistanceThreshold" || p == "TimeThreshold" || p == "RequestedAccuracyLevel") return g_variant_new_uint32(0);
    if (p == "DesktopId") return g_variant_new_string("");
    // A location object: the fix of its number.
    const std::string s = path;
    // ".../Location/2" gives 2 and so fixes_[1]; locations count from 1, the vector from 0.
    const std::size_t n = std::stoul(s.substr(s.rfind('/') + 1));
    const FakeFix& f = self->fixes_.at(n - 1);
    if (p == "Latitude") return g_variant_new_double(f.latitude);
    if (p == "Longitude") return g_variant_new_double(f.longitude);
    if (p == "Accuracy") return g_variant_new_double(f.accuracy);
    if (p == "Altitude") return g_variant_new_double(f.altitude);
    if (p == "Speed") return g_variant_new_double(f.speed);
    if (p == "Heading") return g_variant_new_double(f.heading);
    if (p == "Description") return g_variant_new_string("");
    if (p == "Timestamp") return g_variant_new("(tt)", f.seconds, f.micros);
    return nullptr;
  }

  // Accepts each write and drops it: a client may set its thresholds or desktop id, but reading
  // them back still gives 0 or an empty text.
  static gboolean onSet(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, GError**,
                        gpointer) {
    return TRUE;
  }

  bool silent_;
  unsigned accuracyLevel_;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  std::vector<guint> registrations_;
  guint ownerId_ = 0;
  bool owned_ = false;
  std::vector<GDBusMethodInvocation*> pending_;
  std::vector<FakeFix> fixes_;
  // The number of the latest published location, equal to the size of fixes_ once sendFix is done;
  // 0 means none yet.
  int current_ = 0;
  int clientRequests_ = 0;
  int started_ = 0;
  int deleted_ = 0;
};

Gps quickGps(const platform::Clock& clock) { return Gps(Gps::Options{Gps::kDesktopId, 400}, clock); }

void expectFallback(const GeoPosition& p, std::int64_t nowMs) {
  EXPECT_EQ(p.latitude, 38);
  EXPECT_EQ(p.longitude, -97);
  // Marked as not UTC, unlike a fix from the service, whose timestamp is.
  EXPECT_EQ(p.timestamp, (Timestamp{nowMs, false}));
  EXPECT_EQ(p.altitude, 0);
  EXPECT_EQ(p.accuracy, 0);
  EXPECT_EQ(p.speed, 0);
  EXPECT_EQ(p.heading, 0);
  EXPECT_FALSE(p.floor.has_value());
  EXPECT_FALSE(p.simulated);
}

}  // namespace

TEST(GeoPosition, EqualOnlyWhenEveryFieldIsEqual) {
  GeoPosition base;
  base.latitude = 47.5;
  base.longitude = -122.3;
  base.timestamp = {1706173200000, true};
  EXPECT_EQ(base, base);
  using Change = void (*)(GeoPosition&);
  // Each entry alters a single field of a fresh copy. The 1e-9 shows that coordinates are compared
  // exactly, without tolerance, and floor = 0 that a floor of zero is not the same as no floor. A
  // field added to the type needs an entry here, or leaving it out of the comparison goes
  // unnoticed.
  const Change changes[] = {
      [](GeoPosition& p) { p.latitude += 1e-9; },       [](GeoPosition& p) { p.longitude = 0; },
      [](GeoPosition& p) { p.timestamp.msSinceEpoch++; }, [](GeoPosition& p) { p.timestamp.isUtc = false; },
      [](GeoPosition& p) { p.altitude = 1; },           [](GeoPosition& p) { p.altitudeAccuracy = 1; },
      [](GeoPosition& p) { p.accuracy = 1; },           [](GeoPosition& p) { p.heading = 1; },
      [](GeoPosition& p) { p.headingAccuracy = 1; },    [](GeoPosition& p) { p.floor = 0; },
      [](GeoPosition& p) { p.speed = 1; },              [](GeoPosition& p) { p.speedAccuracy = 1; },
      [](GeoPosition& p) { p.simulated = true; },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    GeoPosition other = base;
    changes[i](other);
    EXPECT_FALSE(other == base) << "field change " << i;
  }
  // An unknown (NaN) value does not make an unchanged fix look new.
  GeoPosition a = base, b = base;
  // NaN is unequal to itself in plain floating-point comparison, so a field by field == would call
  // these two different.
  a.heading = b.heading = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(a, b);
}

TEST(Gps, FallbackCloneAndCoordinate) {
  platform::FakeClock clock;
  expectFallback(Gps::centerUSAPosition(clock), clock.nowMs());
  expectFallback(Gps::orCenterOfUsa(std::nullopt, clock), clock.nowMs());

  GeoPosition fix;
  fix.latitude = 10;
  fix.longitude = 20;
  fix.altitude = 1000;
  fix.speed = 55;
  fix.floor = 3;
  fix.simulated = true;
  EXPECT_EQ(Gps::orCenterOfUsa(fix, clock), fix);
  // The second argument is subtracted from the altitude: 1000 - (-30) = 1030. Floor and the
  // simulated mark are not carried over, while the speed is.
  const GeoPosition c = Gps::clone(fix, -30);
  EXPECT_EQ(c.altitude, 1030);
  EXPECT_EQ(c.speed, 55);
  EXPECT_FALSE(c.floor.has_value());
  EXPECT_FALSE(c.simulated);
  EXPECT_EQ(Gps::toLatLng(fix), (Coordinate{10, 20}));
}

// How long these take is measured in bench/desktop_services_bench.cpp.
TEST(Gps, MissingServiceCountsAsDeniedQuickly) {
  // No fake service is alive here, so with or without the private bus nobody owns the service's
  // name.
  platform::FakeClock clock;
  const Gps gps = quickGps(clock);
  EXPECT_TRUE(runTask(gps.isPermissionDenied()));
  EXPECT_TRUE(runTask(gps.isDisabled()));
  expectFallback(runTask(gps.getLastPosition()), clock.nowMs());
  // Asking for permission is the one call here that throws; the questions before it turn the same
  // failure into an answer.
  EXPECT_THROW(runTask(gps.requestPermissions()), std::runtime_error);

  auto stream = gps.getStream();
  bool failed = false, data = false;
  stream->setOnError([&](const std::string&) { failed = true; });
  stream->setOnData([&](const GeoPosition&) { data = true; });
  // The failure arrives through the loop, after getStream has returned, so handlers set afterwards
  // still hear of it.
  EXPECT_TRUE(runUntil([&] { return failed; }, std::chrono::seconds(5)));
  EXPECT_FALSE(data);
  stream->cancel();
  stream->cancel();  // twice is harmless
}

TEST(Gps, SilentServiceIsBoundedByTheTimeOut) {
  if (!haveBus()) GTEST_SKIP() << "no private message bus could be started";
  FakeLocationService service(/*silent=*/true, 8);
  platform::FakeClock clock;
  const Gps gps = quickGps(clock);
  // The service exists but never answers, and the time running out counts as denied, just like a
  // missing service.
  EXPECT_TRUE(runTask(gps.isPermissionDenied()));
  expectFallback(runTask(gps.getLastPosition()), clock.nowMs());
  // A stream that cannot start yet is cancelled cleanly: once its request is held by the service.
  const int before = service.clientRequests();
  auto stream = gps.getStream();
  ASSERT_TRUE(runUntil([&] { return service.clientRequests() > before; }));
  // Destroys the stream without a cancel() first; that has to be enough to stop it.
  stream.reset();
  platform::testing::runPending();  // the cancelled request's end has been handled
}

TEST(Gps, WorkingServiceGivesItsFixesWithUnknownsAsZero) {
  if (!haveBus()) GTEST_SKIP() << "no private message bus could be started";
  FakeLocationService service(/*silent=*/false, 8);
  platform::FakeClock clock;
  const Gps gps = quickGps(clock);
  EXPECT_FALSE(runTask(gps.isPermissionDenied()));
  EXPECT_FALSE(runTask(gps.isDisabled()));
  const GeoPosition p = runTask(gps.getLastPosition());
  EXPECT_EQ(p.latitude, 51.5);
  EXPECT_EQ(p.longitude, -0.12);
  EXPECT_EQ(p.accuracy, 25);
  EXPECT_EQ(p.altitude, 0);  // unknown altitude, speed and heading
  EXPECT_EQ(p.speed, 0);
  EXPECT_EQ(p.heading, 0);
  // 1706173200 s * 1000 + 250000 us / 1000 = 1706173200250 ms.
  EXPECT_EQ(p.timestamp, (Timestamp{1706173200250, true}));
}

TEST(Gps, StreamDeliversEveryFixUntilCancelled) {
  if (!haveBus()) GTEST_SKIP() << "no private message bus could be started";
  FakeLocationService service(/*silent=*/false, 8);
  const Gps gps = quickGps(platform::RealClock::instance());
  auto stream = gps.getStream();
  std::vector<GeoPosition> fixes;
  stream->setOnData([&](const GeoPosition& p) { fixes.push_back(p); });
  // The first fix comes from the service's answer to Start, without a sendFix in the test.
  ASSERT_TRUE(runUntil([&] { return fixes.size() == 1; }, std::chrono::seconds(5)));
  // A second stream stays subscribed: its fixes show when one has come through to the streams.
  auto control = gps.getStream();
  std::vector<GeoPosition> controlFixes;
  control->setOnData([&](const GeoPosition& p) { controlFixes.push_back(p); });
  // Both streams must be receiving before the next fix goes out.
  ASSERT_TRUE(runUntil([&] { return !controlFixes.empty(); }, std::chrono::seconds(5)));
  // In order: latitude, longitude, accuracy, altitude, speed, heading, seconds, microseconds. All
  // are known this time, so altitude, speed and heading must come through unchanged.
  service.sendFix({40.6, -73.8, 5, 120, 61.7, 275, 1706173201, 0});
  ASSERT_TRUE(runUntil([&] { return fixes.size() == 2; }, std::chrono::seconds(5)));
  EXPECT_EQ(fixes[1].latitude, 40.6);
  EXPECT_EQ(fixes[1].altitude, 120);
  EXPECT_EQ(fixes[1].speed, 61.7);
  EXPECT_EQ(fixes[1].heading, 275);
  stream->cancel();
  service.sendFix({41, -74, 5, 120, 61.7, 275, 1706173202, 0});
  // A missing fix cannot be waited for directly. Once the control stream has the third one, the
  // signal has gone round, and after the pending work has run a stray delivery would have shown.
  // Reading back() is allowed because the list was found not empty above.
  ASSERT_TRUE(runUntil([&] { return controlFixes.back().latitude == 41; }, std::chrono::seconds(5)));
  platform::testing::runPending();
  EXPECT_EQ(fixes.size(), 2u) << "the cancelled stream got nothing more";
  control->cancel();
}

TEST(Gps, ServiceWithNoAccuracyAvailableIsDisabled) {
  if (!haveBus()) GTEST_SKIP() << "no private message bus could be started";
  // Level 0 means that GeoClue has no accuracy to offer, so the position counts as disabled
  // although the service answers.
  FakeLocationService service(/*silent=*/false, 0);
  EXPECT_TRUE(runTask(quickGps(platform::RealClock::instance()).isDisabled()));
}

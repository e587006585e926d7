// How long the program waits on a desktop service that is missing or does not answer (goal: each
// call gives up within its bound, and a missing service answers at once): the location service
// absent from the system bus or hung on it (bound 400 ms here; the program's is 3 s), and the
// Secret Service absent (bound 2 s). The answers come through the main loop, which runs here.
//
// The "system bus" is a private bus of this program's own; without a bus daemon the location
// benchmarks are skipped.

#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "brenmoor/core/secrets.h"
#include "brenmoor/receive/gps.h"
#include "platform/async/testing/run_loop.h"
#include "platform/time/clock.h"

namespace {

using brenmoor::Gps;
using platform::testing::runTask;
using platform::testing::runUntil;

constexpr unsigned kBoundMs = 400;

// A private bus as the system bus, brought up once for the run.
bool privateSystemBus() {
  static const bool up = [] {
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);  // kept for the whole run
    g_test_dbus_up(bus);
    const char* address = g_test_dbus_get_bus_address(bus);
    if (address == nullptr) return false;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address, 1);
    return true;
  }();
  return up;
}

// A location service that owns its name on the bus and answers nothing: every call to its objects is
// dropped as it arrives.
class HungLocationService {
 public:
  HungLocationService() {
    connection_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (connection_ == nullptr) return;
    filter_ = g_dbus_connection_add_filter(connection_, &HungLocationService::drop, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(
        connection_, "org.freedesktop.GeoClue2", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer self) { static_cast<HungLocationService*>(self)->owned_ = true; },
        nullptr, this, nullptr);
    runUntil([this] { return owned_; });
  }
  ~HungLocationService() {
    if (connection_ == nullptr) return;
    g_bus_unown_name(owner_);
    g_dbus_connection_remove_filter(connection_, filter_);
    g_object_unref(connection_);
  }
  bool ready() const { return owned_; }

 private:
  static GDBusMessage* drop(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    // Calls reach the owner under its unique name, so they are known by the service's objects.
    const char* path = g_dbus_message_get_path(message);
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL && path &&
        g_str_has_prefix(path, "/org/freedesktop/GeoClue2")) {
      g_object_unref(message);
      return nullptr;
    }
    return message;
  }

  GDBusConnection* connection_ = nullptr;
  guint filter_ = 0;
  guint owner_ = 0;
  bool owned_ = false;
};

// The start-up's questions to a location service nobody provides: answered at once.
void BM_LocationServiceMissing(benchmark::State& state) {
  if (!privateSystemBus()) {
    state.SkipWithError("no bus daemon for a private bus");
    return;
  }
  platform::FakeClock clock;
  const Gps gps(Gps::Options{Gps::kDesktopId, kBoundMs}, clock);
  for (auto _ : state) {
    benchmark::DoNotOptimize(runTask(gps.isPermissionDenied()));
    benchmark::DoNotOptimize(runTask(gps.isDisabled()));
    benchmark::DoNotOptimize(runTask(gps.getLastPosition()));
  }
}
BENCHMARK(BM_LocationServiceMissing)->Unit(benchmark::kMillisecond);

// The same questions to a service that never answers: each within its bound.
void BM_LocationServiceHung(benchmark::State& state) {
  if (!privateSystemBus()) {
    state.SkipWithError("no bus daemon for a private bus");
    return;
  }
  HungLocationService service;
  if (!service.ready()) {
    state.SkipWithError("the service's name could not be taken");
    return;
  }
  platform::FakeClock clock;
  const Gps gps(Gps::Options{Gps::kDesktopId, kBoundMs}, clock);
  for (auto _ : state) {
    benchmark::DoNotOptimize(runTask(gps.isPermissionDenied()));
    benchmark::DoNotOptimize(runTask(gps.getLastPosition()));
  }
  state.counters["bound_ms"] = kBoundMs;
}
BENCHMARK(BM_LocationServiceHung)->Unit(benchmark::kMillisecond)->Iterations(3);

// Storing and reading two secrets where no Secret Service answers (each call bounded at 2 s).
void BM_SecretsWithoutSecretService(benchmark::State& state) {
  brenmoor::Secrets secrets;
  for (auto _ : state) {
    runTask(secrets.store(brenmoor::Secrets::kOverlayApiKey, "0123456789abcdef0123456789abcdef"));
    runTask(secrets.store(brenmoor::Secrets::kRouteFinderPassword, "p'w\"d"));
    benchmark::DoNotOptimize(runTask(secrets.lookup(brenmoor::Secrets::kOverlayApiKey)));
    benchmark::DoNotOptimize(runTask(secrets.lookup(brenmoor::Secrets::kRouteFinderPassword)));
  }
}
BENCHMARK(BM_SecretsWithoutSecretService)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

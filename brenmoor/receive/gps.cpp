/*
 * Reads positions from GeoClue over the system message bus, as one-shot queries and as a running
 * subscription. The queries await openSimple or openManager, whose GLib callbacks complete a
 * time-bounded request; a failed query is logged and turned into an answer the caller can use. The
 * subscription keeps its state in a shared StreamState, so a start that finishes after the
 * subscription is gone finds a dead weak pointer and delivers nothing.
 */
#include "brenmoor/receive/gps.h"

#include "platform/async/bounded_request.h"
#include "platform/log/log.h"

#include <geoclue.h>
#include <gio/gio.h>

#include <cfloat>
#include <stdexcept>

namespace brenmoor {

namespace {

constexpr const char* kGeoClueName = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kTimedOut = "the location service did not answer in time";

// Takes over the caller's reference without adding one. A null object gives a pointer that tests
// false, and the deleter skips it.
template <typename T>
std::shared_ptr<T> adopt(T* object) {
  return std::shared_ptr<T>(object, [](T* p) {
    if (p) g_object_unref(p);
  });
}

GeoPosition fromLocation(GClueLocation* location) {
  GeoPosition p;
  p.latitude = gclue_location_get_latitude(location);
  p.longitude = gclue_location_get_longitude(location);
  if (GVariant* ts = gclue_location_get_timestamp(location)) {
    guint64 seconds = 0, micros = 0;
    g_variant_get(ts, "(tt)", &seconds, &micros);
    // Seconds and microseconds become whole milliseconds, the rest cut off: 12 s and 345678 us
    // give 12345.
    p.timestamp = {static_cast<std::int64_t>(seconds) * 1000 + static_cast<std::int64_t>(micros / 1000), true};
  }
  // The service marks unknown values with -DBL_MAX (altitude) and -1 (speed, heading).
  const double altitude = gclue_location_get_altitude(location);
  // Half of -DBL_MAX as the limit avoids an exact floating-point comparison and lies far below any
  // real altitude.
  p.altitude = altitude <= -DBL_MAX / 2 ? 0 : altitude;
  p.accuracy = gclue_location_get_accuracy(location);
  const double heading = gclue_location_get_heading(location);
  p.heading = heading < 0 ? 0 : heading;
  const double speed = gclue_location_get_speed(location);
  p.speed = speed < 0 ? 0 : speed;
  return p;
}

using SimplePtr = std::shared_ptr<GClueSimple>;

platform::Task<SimplePtr> openSimple(const std::string& desktopId, unsigned timeoutMs) {
  using Request = platform::BoundedRequest<SimplePtr>;
  auto request = std::make_unique<Request>(timeoutMs, kTimedOut);
  auto task = request->completer.task();
  // Task and cancellable are read out before the call: release() empties the pointer, and the
  // order in which arguments are evaluated is not fixed.
  GCancellable* cancellable = request->cancellable;
  gclue_simple_new_with_thresholds(
      desktopId.c_str(), GCLUE_ACCURACY_LEVEL_EXACT, 0, 0, cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // Takes back the request released to GLib below, so it is freed on either path.
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        GError* error = nullptr;
        GClueSimple* simple = gclue_simple_new_with_thresholds_finish(result, &error);
        if (simple) {
          request->completer.complete(adopt(simple));
        } else {
          request->fail(error, "location service error");
        }
      },
      request.release());
  return task;
}

// Works like openSimple, but only builds a proxy for the manager object, which is enough to ask
// for the accuracy level.
platform::Task<std::shared_ptr<GClueManager>> openManager(unsigned timeoutMs) {
  using Request = platform::BoundedRequest<std::shared_ptr<GClueManager>>;
  auto request = std::make_unique<Request>(timeoutMs, kTimedOut);
  auto task = request->completer.task();
  GCancellable* cancellable = request->cancellable;
  gclue_manager_proxy_new_for_bus(
      G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_NONE, kGeoClueName, kManagerPath, cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        GError* error = nullptr;
        GClueManager* manager = gclue_manager_proxy_new_for_bus_finish(result, &error);
        if (manager) {
          request->completer.complete(adopt(manager));
        } else {
          request->fail(error, "location service error");
        }
      },
      request.release());
  return task;
}

// The subscription's state. The GLib callbacks reach it through a weak pointer (the start) or a raw
// pointer whose signal is disconnected before the state goes (the updates).
struct StreamState {
  std::function<void(const GeoPosition&)> onData = [](const GeoPosition&) {};
  std::function<void(const std::string&)> onError = [](const std::string&) {};
  GCancellable* cancellable = g_cancellable_new();
  SimplePtr simple;
  gulong handler = 0;
  bool cancelled = false;

  ~StreamState() {
    stop();
    g_object_unref(cancellable);
  }
  // Can run more than once, as cancel() followed by destruction does: the second pass finds no
  // client and no handler. The signal is disconnected before the client is released, because its
  // callback holds a raw pointer to this state.
  void stop() {
    cancelled = true;
    g_cancellable_cancel(cancellable);
    if (simple && handler) g_signal_handler_disconnect(simple.get(), handler);
    handler = 0;
    simple.reset();
  }
  // Runs for the first fix and for each location change. The members are not used after the
  // handler returns, since a handler that drops the subscription may destroy this state.
  void deliver() {
    if (cancelled || !simple) return;
    if (GClueLocation* location = gclue_simple_get_location(simple.get())) {
      auto handler = onData;  // a handler may cancel the subscription
      handler(fromLocation(location));
    }
  }
};

class GeoClueSubscription final : public GpsSubscription {
 public:
  explicit GeoClueSubscription(const std::string& desktopId) : state_(std::make_shared<StreamState>()) {
    // The callback owns this heap copy of the weak pointer. It does not keep the state alive, so
    // dropping the subscription during the start frees the state and cancels the request.
    auto* weak = new std::weak_ptr<StreamState>(state_);
    gclue_simple_new_with_thresholds(
        desktopId.c_str(), GCLUE_ACCURACY_LEVEL_EXACT, 0, 0, state_->cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::weak_ptr<StreamState>> weak(static_cast<std::weak_ptr<StreamState>*>(data));
          GError* error = nullptr;
          // Adopted before the checks, so a client that arrives after cancellation is released on
          // the early return.
          SimplePtr simple = adopt(gclue_simple_new_with_thresholds_finish(result, &error));
          auto state = weak->lock();
          if (!state || state->cancelled) {
            if (error) g_error_free(error);
            return;
          }
          if (!simple) {
            std::string message = error ? error->message : "location service error";
            if (error) g_error_free(error);
            auto handler = state->onError;
            handler(message);
            return;
          }
          // Stored before delivering, since deliver() does nothing without a client.
          state->simple = simple;
          state->handler = g_signal_connect(simple.get(), "notify::location",
                                            G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                                              static_cast<StreamState*>(data)->deliver();
                                            }),
                                            state.get());
          state->deliver();  // the first fix, which the start waited for
        },
        weak);
  }
  ~GeoClueSubscription() override { cancel(); }

  void setOnData(std::function<void(const GeoPosition&)> handler) override {
    // An empty function becomes one that does nothing, so deliver() can call it unchecked.
    state_->onData = handler ? std::move(handler) : [](const GeoPosition&) {};
  }
  void setOnError(std::function<void(const std::string&)> handler) override {
    state_->onError = handler ? std::move(handler) : [](const std::string&) {};
  }
  void cancel() override { state_->stop(); }

 private:
  std::shared_ptr<StreamState> state_;
};

}  // namespace

// The start completes from the main loop, so handlers set before control returns there also see
// the first fix or a start error.
std::unique_ptr<GpsSubscription> Gps::getStream() const {
  return std::make_unique<GeoClueSubscription>(options_.desktopId);
}

platform::Task<GeoPosition> Gps::getLastPosition() const {
  // Fetched before the wait, so the fallback after it reads no member of this object.
  const platform::Clock& clock = *clock_;
  try {
    auto opening = openSimple(options_.desktopId, options_.timeoutMs);
    SimplePtr simple = co_await opening;
    // Having no current fix is not an error: control leaves the try block and reaches the fallback
    // without a log entry.
    if (GClueLocation* location = gclue_simple_get_location(simple.get())) co_return fromLocation(location);
  } catch (const std::exception&) {
    // No last position: the fallback below.
    platform::log::exception("no last position from the location service", std::current_exception());
  }
  co_return centerUSAPosition(clock);
}

platform::Task<bool> Gps::isDisabled() const {
  try {
    auto opening = openManager(options_.timeoutMs);
    auto manager = co_await opening;
    co_return gclue_manager_get_available_accuracy_level(manager.get()) == GCLUE_ACCURACY_LEVEL_NONE;
  } catch (const std::exception&) {
    platform::log::exception("the location service is not available", std::current_exception());
    co_return true;  // a service that cannot be reached gives no positions
  }
}

platform::Task<bool> Gps::isPermissionDenied() const {
  try {
    auto opening = openSimple(options_.desktopId, options_.timeoutMs);
    // Only success matters here, so the client is dropped at once.
    co_await opening;
    co_return false;
  } catch (const std::exception&) {
    platform::log::exception("no location permission", std::current_exception());
    co_return true;  // refused, missing or silent: counted as denied
  }
}

platform::Task<void> Gps::requestPermissions() const {
  // The error travels in the returned task, so the caller meets it on awaiting, not at the call.
  return platform::Task<void>::failure(
      std::make_exception_ptr(std::runtime_error("the desktop location service offers no permission request")));
}

GeoPosition Gps::centerUSAPosition(const platform::Clock& clock) {
  GeoPosition p;
  p.latitude = kFallbackLatitude;
  p.longitude = kFallbackLongitude;
  p.timestamp = {clock.nowMs(), false};
  return p;
}

GeoPosition Gps::orCenterOfUsa(const std::optional<GeoPosition>& position, const platform::Clock& clock) {
  return position ? *position : centerUSAPosition(clock);
}

Coordinate Gps::toLatLng(const GeoPosition& position) { return {position.latitude, position.longitude}; }

// Time, accuracy, heading and speed are carried over. A negative correction raises the fix: 100
// with -30 gives 130.
GeoPosition Gps::clone(const GeoPosition& position, double correction) {
  GeoPosition p = position;
  p.altitude = position.altitude - correction;
  p.floor.reset();
  p.simulated = false;
  return p;
}

}  // namespace brenmoor

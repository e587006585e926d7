#pragma once
// A location service for tests over the shared state: it answers at once, its last position is
// the place it was given, it is never denied or disabled, and its stream delivers nothing.

#include <functional>
#include <memory>
#include <string>

#include "brenmoor/core/storage.h"

namespace brenmoor::test {

class QuietLocation final : public Storage::LocationService {
 public:
  class Sub final : public GpsSubscription {
   public:
    void setOnData(std::function<void(const GeoPosition&)>) override {}
    void setOnError(std::function<void(const std::string&)>) override {}
    void cancel() override {}
  };

  explicit QuietLocation(double latitude = 38.5, double longitude = -97.5)
      : latitude_(latitude), longitude_(longitude) {}

  std::unique_ptr<GpsSubscription> getStream() override { return std::make_unique<Sub>(); }
  platform::Task<GeoPosition> getLastPosition() override {
    GeoPosition p;
    p.latitude = latitude_;
    p.longitude = longitude_;
    return platform::Task<GeoPosition>::ready(p);
  }
  platform::Task<bool> isDisabled() override { return platform::Task<bool>::ready(false); }
  platform::Task<bool> isPermissionDenied() override { return platform::Task<bool>::ready(false); }
  platform::Task<void> requestPermissions() override { return platform::Task<void>::ready(); }

 private:
  double latitude_;
  double longitude_;
};

}  // namespace brenmoor::test

#pragma once
// The hosts of every outside service: one table of defaults, each overridable by a settings key so
// that tests and users can point a service elsewhere. Public services default to their public hosts;
// the product's own servers have no known address, so their default is empty ("not set").
//
// A host value is "name[:port]" (the service's own scheme applies) or a full "scheme://name[:port]"
// base address, which is taken as it is (a loopback test server over plain HTTP, for example).

#include <string>
#include <string_view>
#include <vector>

namespace brenmoor {

enum class Service {
  AddressSearch,
  Elevation,
  StreetTiles,
  TopoTiles,
  OverlayTiles,
  RadarTiles,
  AviationWeather,
  Tfr,
  Notam,
  Soundings,
  RadarImage,
  RouteFinder,
  Relay,
  DownloadServer,
};

struct ServiceHostEntry {
  Service service;
  std::string_view key;          // settings key, "key-host-..."
  std::string_view defaultHost;  // empty: the server is not set
  std::string_view scheme;       // "https", or "http" for the download server
};

class ServiceHosts {
 public:
  static const std::vector<ServiceHostEntry>& table();
  static const ServiceHostEntry& entry(Service service);

  // The base address ("https://host") for a host value, or the empty text when the host is empty.
  // A value that already names a scheme is returned without a trailing "/".
  static std::string baseUrl(std::string_view host, std::string_view scheme);
};

}  // namespace brenmoor

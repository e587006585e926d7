#pragma once
// The hosts of every outside service: one table of defaults, each overridable by a settings key so
// that tests and users can point a service elsewhere. Public services default to their public hosts;
// the product's own servers have no known address, so their default is empty ("not set").
//
// A host value is "name[:port]" (the service's own scheme applies) or a full "scheme://name[:port]"
// base address (a loopback test server over plain HTTP, for example). Every value is checked by
// platform/http's service-address rule before it is used: no user info, and plain http only to a
// loopback host for the services that send the user's data.

#include <string>
#include <string_view>
#include <vector>

#include "platform/http/service_address.h"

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
  std::string_view scheme;       // "https"
  // What the requests carry: the user's data (typed text, an account, a key, the route), data the
  // program installs (the chart archives), or only public queries.
  platform::http::Carries carries;
};

class ServiceHosts {
 public:
  static const std::vector<ServiceHostEntry>& table();
  static const ServiceHostEntry& entry(Service service);

  // The checked base address ("https://host") for a host value of the service: empty without a
  // problem when the host is empty, empty with the problem when the address is refused. A value
  // that already names a scheme is kept as it is, without a trailing "/".
  static platform::http::CheckedAddress address(const ServiceHostEntry& entry, std::string_view host);
};

}  // namespace brenmoor

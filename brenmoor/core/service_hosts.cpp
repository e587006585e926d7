/*
 * Maps each outside service to its settings key, default host, scheme and the kind of data it
 * carries, and turns a host value into a checked base address. A caller takes a service's entry,
 * chooses the default or an overriding host, and passes both to the address function, which leaves
 * the verdict to the service-address rule.
 */
#include "brenmoor/core/service_hosts.h"

#include <stdexcept>

namespace brenmoor {

const std::vector<ServiceHostEntry>& ServiceHosts::table() {
  using platform::http::Carries;
  // A service added to the enum needs a row here, or entry() throws for it.
  static const std::vector<ServiceHostEntry> entries = {
      {Service::AddressSearch, "key-host-address-search", "nominatim.openstreetmap.org", "https", Carries::userData},
      {Service::Elevation, "key-host-elevation", "api.open-elevation.com", "https", Carries::userData},
      {Service::StreetTiles, "key-host-street-tiles", "tile.openstreetmap.org", "https", Carries::publicData},
      {Service::TopoTiles, "key-host-topo-tiles", "basemap.nationalmap.gov", "https", Carries::publicData},
      // The overlay tiles are fetched with the user's API key.
      {Service::OverlayTiles, "key-host-overlay-tiles", "api.tiles.openaip.net", "https", Carries::userData},
      {Service::RadarTiles, "key-host-radar-tiles", "mesonet.agron.iastate.edu", "https", Carries::publicData},
      {Service::AviationWeather, "key-host-aviation-weather", "aviationweather.gov", "https", Carries::publicData},
      {Service::Tfr, "key-host-tfr", "tfr.faa.gov", "https", Carries::publicData},
      {Service::Notam, "key-host-notam", "notams.aim.faa.gov", "https", Carries::publicData},
      {Service::Soundings, "key-host-soundings", "www.spc.noaa.gov", "https", Carries::publicData},
      {Service::RadarImage, "key-host-radar-image", "radar.weather.gov", "https", Carries::publicData},
      // The product's own servers and the route finder have no address we know.
      {Service::RouteFinder, "key-host-route-finder", "", "https", Carries::userData},
      {Service::Relay, "key-host-relay", "", "https", Carries::userData},
      {Service::DownloadServer, "key-host-download", "", "https", Carries::installedData},
  };
  return entries;
}

// The reference stays valid for the whole run, since the table is built once and never changed.
const ServiceHostEntry& ServiceHosts::entry(Service service) {
  for (const auto& e : table()) {
    if (e.service == service) return e;
  }
  throw std::logic_error("a service without a host entry");
}

platform::http::CheckedAddress ServiceHosts::address(const ServiceHostEntry& entry, std::string_view host) {
  if (host.find("://") != std::string_view::npos) return platform::http::checkServiceAddress(host, entry.carries);
  while (!host.empty() && host.back() == '/') host.remove_suffix(1);
  // Tested after the slashes are trimmed, so "/" also counts as not set.
  if (host.empty()) return {};
  return platform::http::checkServiceAddress(std::string(entry.scheme) + "://" + std::string(host), entry.carries);
}

}  // namespace brenmoor

#include "brenmoor/core/service_hosts.h"

#include <stdexcept>

namespace brenmoor {

const std::vector<ServiceHostEntry>& ServiceHosts::table() {
  static const std::vector<ServiceHostEntry> entries = {
      {Service::AddressSearch, "key-host-address-search", "nominatim.openstreetmap.org", "https"},
      {Service::Elevation, "key-host-elevation", "api.open-elevation.com", "https"},
      {Service::StreetTiles, "key-host-street-tiles", "tile.openstreetmap.org", "https"},
      {Service::TopoTiles, "key-host-topo-tiles", "basemap.nationalmap.gov", "https"},
      {Service::OverlayTiles, "key-host-overlay-tiles", "api.tiles.openaip.net", "https"},
      {Service::RadarTiles, "key-host-radar-tiles", "mesonet.agron.iastate.edu", "https"},
      {Service::AviationWeather, "key-host-aviation-weather", "aviationweather.gov", "https"},
      {Service::Tfr, "key-host-tfr", "tfr.faa.gov", "https"},
      {Service::Notam, "key-host-notam", "notams.aim.faa.gov", "https"},
      {Service::Soundings, "key-host-soundings", "www.spc.noaa.gov", "https"},
      {Service::RadarImage, "key-host-radar-image", "radar.weather.gov", "https"},
      // The product's own servers and the route finder have no address we know.
      {Service::RouteFinder, "key-host-route-finder", "", "https"},
      {Service::Relay, "key-host-relay", "", "https"},
      {Service::DownloadServer, "key-host-download", "", "http"},
  };
  return entries;
}

const ServiceHostEntry& ServiceHosts::entry(Service service) {
  for (const auto& e : table()) {
    if (e.service == service) return e;
  }
  throw std::logic_error("a service without a host entry");
}

std::string ServiceHosts::baseUrl(std::string_view host, std::string_view scheme) {
  while (!host.empty() && host.back() == '/') host.remove_suffix(1);
  if (host.empty()) return {};
  if (host.find("://") != std::string_view::npos) return std::string(host);
  return std::string(scheme) + "://" + std::string(host);
}

}  // namespace brenmoor

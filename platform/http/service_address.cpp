#include "platform/http/service_address.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>

namespace platform::http {

namespace {

// The flags the HTTP client parses request addresses with.
constexpr auto kParseFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

CheckedAddress refused(std::string problem) {
  CheckedAddress a;
  a.problem = std::move(problem);
  return a;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
  if (equalsIgnoringCase(host, "localhost")) return true;
  const std::string text(host);
  GInetAddress* address = g_inet_address_new_from_string(text.c_str());
  if (!address) return false;
  const bool loopback = g_inet_address_get_is_loopback(address);
  g_object_unref(address);
  return loopback;
}

CheckedAddress checkServiceAddress(std::string_view address, Carries carries) {
  while (!address.empty() && address.back() == '/') address.remove_suffix(1);
  if (address.empty()) return {};

  const std::string text(address);
  GError* error = nullptr;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(text.c_str(), kParseFlags, &error), &g_uri_unref);
  if (!uri) {
    g_clear_error(&error);
    return refused("the service address does not parse");
  }
  CheckedAddress a;
  a.scheme = g_uri_get_scheme(uri.get());
  if (a.scheme != "http" && a.scheme != "https") return refused("the service address is not an http or https address");
  if (g_uri_get_userinfo(uri.get()) != nullptr) {
    return refused("the service address carries a user name before \"@\", which is refused");
  }
  const char* host = g_uri_get_host(uri.get());
  if (host == nullptr || *host == '\0') return refused("the service address names no host");
  if (g_uri_get_query(uri.get()) != nullptr || g_uri_get_fragment(uri.get()) != nullptr) {
    return refused("the service address has a query or fragment");
  }
  a.host = host;
  a.port = g_uri_get_port(uri.get());
  if (a.scheme == "http" && carries != Carries::publicData && !isLoopbackHost(a.host)) {
    return refused(carries == Carries::userData
                       ? "this service sends the user's data and must be reached over HTTPS"
                       : "what this service sends is installed and must be reached over HTTPS");
  }
  a.url = text;
  return a;
}

}  // namespace platform::http

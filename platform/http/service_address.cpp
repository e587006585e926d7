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

namespace {

using UriPtr = std::unique_ptr<GUri, decltype(&g_uri_unref)>;

UriPtr parse(const std::string& text) {
  GError* error = nullptr;
  UriPtr uri(g_uri_parse(text.c_str(), kParseFlags, &error), &g_uri_unref);
  g_clear_error(&error);
  return uri;
}

// The rules every address is held to, a base address or a request's: an http or https address with
// a host, no user info, and plain http to a loopback host only for what is not public. Fills the
// scheme, host and port; empty `problem` when the address passes.
CheckedAddress checkParsed(GUri* uri, Carries carries) {
  CheckedAddress a;
  a.scheme = g_uri_get_scheme(uri);
  if (a.scheme != "http" && a.scheme != "https") return refused("the service address is not an http or https address");
  if (g_uri_get_userinfo(uri) != nullptr) {
    return refused("the service address carries a user name before \"@\", which is refused");
  }
  const char* host = g_uri_get_host(uri);
  if (host == nullptr || *host == '\0') return refused("the service address names no host");
  a.host = host;
  a.port = g_uri_get_port(uri);
  if (a.scheme == "http" && carries != Carries::publicData && !isLoopbackHost(a.host)) {
    return refused(carries == Carries::userData
                       ? "this service sends the user's data and must be reached over HTTPS"
                       : "what this service sends is installed and must be reached over HTTPS");
  }
  return a;
}

}  // namespace

CheckedAddress checkServiceAddress(std::string_view address, Carries carries) {
  while (!address.empty() && address.back() == '/') address.remove_suffix(1);
  if (address.empty()) return {};

  const std::string text(address);
  const UriPtr uri = parse(text);
  if (!uri) return refused("the service address does not parse");
  CheckedAddress a = checkParsed(uri.get(), carries);
  if (!a.problem.empty()) return a;
  if (g_uri_get_query(uri.get()) != nullptr || g_uri_get_fragment(uri.get()) != nullptr) {
    return refused("the service address has a query or fragment");
  }
  a.url = text;
  return a;
}

std::string redirectProblem(std::string_view from, std::string_view to) {
  const UriPtr first = parse(std::string(from));
  const UriPtr target = parse(std::string(to));
  if (!target) return "the redirect's address does not parse";
  // The strictest rule the first address meets: what was sent encrypted, or only to this computer,
  // stays so.
  Carries rule = Carries::publicData;
  if (first) {
    const char* scheme = g_uri_get_scheme(first.get());
    const char* host = g_uri_get_host(first.get());
    if ((scheme != nullptr && g_ascii_strcasecmp(scheme, "https") == 0) || (host != nullptr && isLoopbackHost(host))) {
      rule = Carries::userData;
    }
  }
  return checkParsed(target.get(), rule).problem;
}

}  // namespace platform::http

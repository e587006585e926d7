// Service addresses: what is refused, what plain http may reach, and that a request made from a
// checked base reaches the host that was checked.
#include "platform/http/service_address.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/async/testing/run_loop.h"
#include "platform/http/http_client.h"
#include "platform/http/testing/test_server.h"

using platform::http::Carries;
using platform::http::checkServiceAddress;
using platform::http::isLoopbackHost;

namespace {

TEST(ServiceAddress, AddressTable) {
  struct Case {
    const char* address;
    Carries carries;
    const char* url;  // nullptr: refused
    const char* host = "";
    int port = 0;
  };
  const Case cases[] = {
      {"https://relay.example.com", Carries::userData, "https://relay.example.com", "relay.example.com", 443},
      {"https://relay.example.com/", Carries::userData, "https://relay.example.com", "relay.example.com", 443},
      {"HTTPS://Relay.Example.com:8443/base//", Carries::userData, "HTTPS://Relay.Example.com:8443/base",
       "Relay.Example.com", 8443},
      {"https://relay.example.com:443", Carries::userData, "https://relay.example.com:443", "relay.example.com", 443},
      {"http://127.0.0.1:4567", Carries::userData, "http://127.0.0.1:4567", "127.0.0.1", 4567},
      {"http://127.8.9.10", Carries::userData, "http://127.8.9.10", "127.8.9.10", 80},
      {"http://LocalHost:80/x", Carries::userData, "http://LocalHost:80/x", "LocalHost", 80},
      {"http://[::1]:8080", Carries::userData, "http://[::1]:8080", "::1", 8080},
      {"http://charts.example.org:8080", Carries::publicData, "http://charts.example.org:8080",
       "charts.example.org", 8080},
      {"http://127.0.0.1:8080", Carries::installedData, "http://127.0.0.1:8080", "127.0.0.1", 8080},
      // Plain http to anything but this computer, for a service with the user's data or data that
      // is installed.
      {"http://relay.example.com", Carries::userData, nullptr},
      {"http://charts.example.org:8080", Carries::installedData, nullptr},
      {"http://10.0.0.1", Carries::userData, nullptr},
      {"http://127.0.0.1.relay.example.com", Carries::userData, nullptr},
      {"http://localhost.relay.example.com", Carries::userData, nullptr},
      {"http://127.1", Carries::userData, nullptr},  // not a plain dotted address: resolved, not trusted
      {"http://[::ffff:8.8.8.8]", Carries::userData, nullptr},
      // User info hides the real host: refused for every service, loopback or not.
      {"http://127.0.0.1:1@relay.example.com", Carries::userData, nullptr},
      {"http://127.0.0.1:1@relay.example.com", Carries::publicData, nullptr},
      {"http://localhost@relay.example.com/", Carries::userData, nullptr},
      {"http://[::1]@relay.example.com", Carries::userData, nullptr},
      {"https://pilot:secret@relay.example.com", Carries::userData, nullptr},
      {"http://relay.example.com@127.0.0.1", Carries::userData, nullptr},
      {"http://@127.0.0.1", Carries::userData, nullptr},
      // A query or fragment would swallow the request path.
      {"http://relay.example.com#@127.0.0.1", Carries::userData, nullptr},
      {"http://127.0.0.1?@relay.example.com", Carries::userData, nullptr},
      {"https://relay.example.com/?a=1", Carries::userData, nullptr},
      // Not an address of the web.
      {"ftp://127.0.0.1", Carries::publicData, nullptr},
      {"file:///etc/passwd", Carries::publicData, nullptr},
      {"http://", Carries::publicData, nullptr},
      {"http:///path", Carries::publicData, nullptr},
      {"relay.example.com", Carries::publicData, nullptr},
      {"http://[::1", Carries::publicData, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + (c.carries == Carries::userData ? " (user data)" : " (public)"));
    const auto a = checkServiceAddress(c.address, c.carries);
    if (c.url == nullptr) {
      EXPECT_FALSE(a.usable());
      EXPECT_EQ(a.url, "");
      EXPECT_FALSE(a.problem.empty());
      EXPECT_EQ(a.problem.find("secret"), std::string::npos) << "the problem repeats the address";
      continue;
    }
    EXPECT_TRUE(a.usable()) << a.problem;
    EXPECT_EQ(a.url, c.url);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.problem, "");
  }
  // Empty: not set, which is no problem.
  for (const char* empty : {"", "/", "//"}) {
    const auto a = checkServiceAddress(empty, Carries::userData);
    EXPECT_FALSE(a.usable()) << empty;
    EXPECT_EQ(a.problem, "") << empty;
  }
}

TEST(ServiceAddress, LoopbackHosts) {
  for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "127.255.0.7", "::1"}) {
    EXPECT_TRUE(isLoopbackHost(host)) << host;
  }
  for (const char* host : {"", "localhost.", "local", "128.0.0.1", "0.0.0.0", "::", "[::1]", "127.0.0.1:80",
                           "10.1.2.3", "192.168.1.1", "fe80::1", "::ffff:127.0.0.1x"}) {
    EXPECT_FALSE(isLoopbackHost(host)) << host;
  }
}

// The checked base with a request path appended goes to the checked host and keeps the base path.
TEST(ServiceAddress, RequestsFromACheckedBaseReachTheCheckedHost) {
  platform::http::testing::TestServer server;
  server.reply("/api/v1/lookup", 200, "found");
  const auto a = checkServiceAddress(server.baseUrl() + "/api/", Carries::userData);
  ASSERT_TRUE(a.usable()) << a.problem;
  EXPECT_TRUE(isLoopbackHost(a.host));
  platform::http::HttpClient client(platform::http::ClientConfig{.timeout = std::chrono::seconds(10)});
  const auto response = platform::testing::runTask(client.get(a.url + "/v1/lookup"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "found");
  EXPECT_EQ(server.requestsTo("/api/v1/lookup").size(), 1u);
}

}  // namespace

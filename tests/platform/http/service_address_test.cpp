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
using platform::http::redirectProblem;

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

// A redirect is held to the rules its first address met: what went encrypted or only to this
// computer stays so; user info and addresses outside the web are refused for every request.
TEST(ServiceAddress, RedirectsKeepTheRulesOfTheFirstAddress) {
  struct Case {
    const char* from;
    const char* to;
    bool followed;
  };
  const Case cases[] = {
      {"https://relay.example.com/a", "https://mirror.example.com/b?c=1#d", true},
      {"https://relay.example.com/a", "http://127.0.0.1:8080/a", true},
      {"http://127.0.0.1:8080/a", "https://relay.example.com/a", true},
      {"http://127.0.0.1:8080/a", "http://localhost:9/b", true},
      {"http://127.0.0.1:8080/a", "http://[::1]:9/b", true},
      {"http://tiles.example.org/1.png", "http://cdn.example.org/1.png", true},  // plain http was chosen
      // Out of encryption, or off this computer in the clear.
      {"https://relay.example.com/a", "http://relay.example.com/a", false},
      {"HTTPS://relay.example.com/a", "http://10.0.0.1/a", false},
      {"http://127.0.0.1:8080/a", "http://10.0.0.1/a", false},
      {"http://127.0.0.1:8080/a", "http://127.1:8080/a", false},
      {"http://localhost:8080/a", "http://127.0.0.1.relay.example.com/a", false},
      // User info, no host, no address of the web.
      {"http://tiles.example.org/1.png", "http://127.0.0.1:1@cdn.example.org/1.png", false},
      {"https://relay.example.com/a", "https://pilot:secret@relay.example.com/a", false},
      {"https://relay.example.com/a", "https:///a", false},
      {"https://relay.example.com/a", "ftp://relay.example.com/a", false},
      {"https://relay.example.com/a", "file:///etc/passwd", false},
      {"https://relay.example.com/a", "not an address", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    const std::string problem = redirectProblem(c.from, c.to);
    EXPECT_EQ(problem.empty(), c.followed) << problem;
    EXPECT_EQ(problem.find("secret"), std::string::npos) << "the problem repeats the address";
  }
}

// The client checks a redirect before it connects to the new address: a refused one reaches nobody
// there, and the request ends with the reason; an accepted one is followed.
TEST(ServiceAddress, TheClientFollowsOnlyRedirectsThatKeepTheRules) {
  platform::http::testing::TestServer first;
  platform::http::testing::TestServer second;
  second.reply("/landed", 200, "landed");
  const std::string port = std::to_string(second.port());
  platform::http::HttpClient client(platform::http::ClientConfig{.timeout = std::chrono::seconds(10)});
  struct Case {
    int status;
    std::string location;
    bool post;
    bool followed;
  };
  const Case cases[] = {
      {302, second.url("/landed"), false, true},
      {303, second.url("/landed"), true, true},
      // 127.1 resolves to this computer, so a redirect that was followed would show at `second`.
      {302, "http://127.1:" + port + "/landed", false, false},
      {303, "http://127.1:" + port + "/landed", true, false},
      {301, "http://127.0.0.1:1@127.0.0.1:" + port + "/landed", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location + (c.post ? " (POST)" : ""));
    second.clearRequests();
    first.reply("/go", c.status, "", {{"Location", c.location}});
    const auto response = platform::testing::runTask(
        c.post ? client.postForm(first.url("/go"), {{"email", "pilot@example.com"}}) : client.get(first.url("/go")));
    if (c.followed) {
      EXPECT_EQ(response.status, 200) << response.errorText;
      EXPECT_EQ(response.body, "landed");
      EXPECT_EQ(second.requestsTo("/landed").size(), 1u);
    } else {
      EXPECT_FALSE(response.ok());
      EXPECT_EQ(response.failure, platform::http::Failure::badRequest);
      EXPECT_NE(response.errorText.find("Redirect refused"), std::string::npos) << response.errorText;
      EXPECT_TRUE(second.requests().empty()) << "the refused redirect reached its address";
    }
  }
}

}  // namespace

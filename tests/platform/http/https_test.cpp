// HTTPS against a loopback server whose certificate nobody trusts. Kept apart from the plain HTTP
// tests because the TLS module is loaded into this process.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/async/testing/run_loop.h"
#include "platform/http/http_client.h"
#include "platform/http/testing/test_server.h"

// The leak checker of this compiler crashes at exit walking the dynamic thread-local storage that
// the TLS module leaves on GLib's threads; in this program only, leak checking is off (the other
// address checks stay on).
extern "C" int __lsan_is_turned_off();
extern "C" int __lsan_is_turned_off() { return 1; }

using namespace platform::http;
using platform::http::testing::TestServer;
using platform::testing::runTask;

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Https, UntrustedCertificateIsRefused) {
  std::string pem = readFile(BRENMOOR_SOURCE_DIR "/tests/platform/http/self_signed_loopback.pem");
  ASSERT_FALSE(pem.empty());
  TestServer server(pem);
  server.reply("/secret", 200, "should not be read");
  ASSERT_EQ(server.baseUrl().rfind("https://", 0), 0u);

  HttpClient client;
  for (auto task : {client.get(server.url("/secret")), client.postForm(server.url("/secret"), {{"pw", "x"}})}) {
    Response r = runTask(task);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.failure, Failure::tls) << r.errorText;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.body, "");
  }
  // Nothing reached the server: the request was never sent over the untrusted connection.
  EXPECT_TRUE(server.requests().empty());
}

// The plain server waits for a request line that the TLS hello never ends; the time-out ends the
// stalled handshake.
TEST(Https, StalledHandshakeEndsAtTheTimeout) {
  TestServer plain;
  plain.reply("/x", 200, "plain");
  HttpClient client;
  RequestOptions options;
  options.timeout = std::chrono::milliseconds(500);
  Response r = runTask(client.get("https://127.0.0.1:" + std::to_string(plain.port()) + "/x", options));
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.failure, Failure::timeout) << r.errorText;
}

}  // namespace

// HTTPS against a loopback server whose certificate nobody trusts. Kept apart from the plain HTTP
// tests because the TLS module is loaded into this process.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <fstream>
#include <sstream>
#include <vector>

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

// A listener that takes connections and never says a word: the TLS hello gets no answer, so only
// the time-out ends the request. (A plain HTTP server would answer the hello with an error page and
// end the handshake early, sooner or later depending on the machine's load.)
class SilentListener {
 public:
  SilentListener() : service_(g_socket_service_new()) {
    GError* error = nullptr;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                  G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error);
    g_object_unref(address);
    g_object_unref(loopback);
    if (error) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_signal_connect(service_, "incoming", G_CALLBACK(&SilentListener::onIncoming), this);
    g_socket_service_start(service_);
  }
  ~SilentListener() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    for (GSocketConnection* c : held_) g_object_unref(c);
    g_object_unref(service_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int port() const { return port_; }
  std::size_t accepted() const { return held_.size(); }

 private:
  static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    static_cast<SilentListener*>(self)->held_.push_back(G_SOCKET_CONNECTION(g_object_ref(connection)));
    return TRUE;
  }

  GSocketService* service_;
  int port_ = 0;
  std::vector<GSocketConnection*> held_;
};

TEST(Https, StalledHandshakeEndsAtTheTimeout) {
  SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  HttpClient client;
  RequestOptions options;
  options.timeout = std::chrono::milliseconds(500);
  Response r = runTask(client.get("https://127.0.0.1:" + std::to_string(silent.port()) + "/x", options));
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.failure, Failure::timeout) << r.errorText;
  EXPECT_EQ(silent.accepted(), 1u) << "the request reached the listener";
}

}  // namespace

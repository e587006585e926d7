#pragma once
// TestServer: a loopback HTTP server (libsoup) on 127.0.0.1 and an ephemeral port, for tests.
//
// It runs on the default main context: a test turns the loop (runTask, runUntil) while a client
// talks to it. Routes are matched by exact path; a path without a route answers 404. Every request
// that reaches the server is recorded, also those without a route.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/http_client.h"

namespace platform::http::testing {

struct RecordedRequest {
  std::string method;
  std::string path;   // as sent (percent escapes kept)
  std::string query;  // raw query without "?"; "" when none
  Headers headers;    // in the order received
  std::string body;   // raw bytes

  std::string header(std::string_view name) const;  // first match without case; "" when absent
};

struct Reply {
  int status = 200;
  Headers headers;
  std::string body;
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class TestServer {
 public:
  TestServer();
  // An HTTPS server with this certificate and its private key (PEM, both in one text).
  explicit TestServer(const std::string& certificateAndKeyPem);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // "http://127.0.0.1:<port>" ("https://" for a TLS server), without a trailing slash.
  std::string baseUrl() const;
  // baseUrl() + path.
  std::string url(const std::string& path) const;
  std::uint16_t port() const;

  void route(const std::string& path, Handler handler);
  void reply(const std::string& path, Reply reply);
  void reply(const std::string& path, int status, std::string body, Headers headers = {});
  // Takes the request and never answers it (the message stays paused until the server ends).
  void neverAnswer(const std::string& path);
  // Answers 200 with `body` in pieces of `chunkSize` bytes, one piece every `interval`. With
  // `withLength` the answer carries Content-Length, else it is chunked.
  void slow(const std::string& path, std::string body, std::size_t chunkSize, std::chrono::milliseconds interval,
            bool withLength = true);

  // Answers 200 with the Content-Length of the whole `body`, sends its first `keep` bytes and then
  // drops the connection: a transfer that breaks off. A HEAD request gets the headers only.
  void breakOff(const std::string& path, std::string body, std::size_t keep);

  // Answers 200 with the bytes of a file, mapped rather than copied (for large bodies).
  void file(const std::string& path, const std::string& filePath);

  const std::vector<RecordedRequest>& requests() const;
  // The requests made to one path, in order.
  std::vector<RecordedRequest> requestsTo(const std::string& path) const;
  void clearRequests();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Decodes an application/x-www-form-urlencoded body into its fields, in order ("+" is a blank,
// %XX a byte). Independent of the client's encoder, for checking what reached the server.
FormFields decodeFormBody(std::string_view body);

// "http://127.0.0.1:<port>" of a loopback port that refuses every connection at once: a socket is
// bound to it and never listens, and is held for the rest of the test program, so that no other
// program can take the port meanwhile. For service hosts that a test must keep off the internet.
std::string closedPortUrl();

}  // namespace platform::http::testing

/*
 * Serves scripted HTTP answers and records what clients sent. The route methods store one variant
 * value per path; when the main loop delivers a request, onRequest passes it to handle, which
 * records it, looks up the path and acts on the kind of route. Slow and broken-off answers go on
 * after handle returns, through timers, idle callbacks and message signals whose state lives in
 * the Impl lists. Nothing here takes a lock, so routes and records belong to the thread that runs
 * the loop.
 */
#include "platform/http/testing/test_server.h"

#include <arpa/inet.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <map>
#include <stdexcept>
#include <variant>

namespace platform::http::testing {

namespace {

struct NeverAnswer {};
struct Slow {
  std::string body;
  std::size_t chunkSize;
  std::chrono::milliseconds interval;
  bool withLength;
};
struct BreakOff {
  std::string body;
  std::size_t keep;
};
struct FileBody {
  std::string file;
};
using Route = std::variant<Handler, NeverAnswer, Slow, BreakOff, FileBody>;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that come out of an escape are not looked at again, so "a%2Bb+c" gives "a+b c". A percent
// sign without two hex digits after it, as in "50%" or "%zz", stays as plain text.
std::string decodeFormText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    // The sizes are compared first because the comparison stops after n.size() characters: without
    // that, a stored "Content" would match a search for "Content-Type".
    if (n.size() == name.size() && g_ascii_strncasecmp(n.c_str(), std::string(name).c_str(), n.size()) == 0) return v;
  }
  return "";
}

// Splits before decoding, so an escaped "&" or "=" stays inside its name or value. The first "="
// divides a pair: "a=b=c" gives "a" and "b=c"; a pair without one becomes a name with an empty
// value.
FormFields decodeFormBody(std::string_view body) {
  FormFields fields;
  if (body.empty()) return fields;
  std::size_t start = 0;
  // The bound includes the end of the body so that a trailing "&" yields one last empty field: for
  // "a=1&", start is 4 after the first pass, equal to the size, and 5 after the second, which ends
  // the loop.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view pair = body.substr(start, end - start);
    std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
      fields.emplace_back(decodeFormText(pair), "");
    } else {
      fields.emplace_back(decodeFormText(pair.substr(0, eq)), decodeFormText(pair.substr(eq + 1)));
    }
    start = end + 1;
  }
  return fields;
}

// A slow answer being written: one piece per timer tick.
struct Drip {
  SoupServerMessage* msg = nullptr;  // referenced
  std::string body;
  std::size_t pos = 0;
  std::size_t chunkSize = 1;
  guint timer = 0;
  gulong finishedId = 0;
  bool finished = false;
};

// An answer that breaks off once `keep` body bytes have been written.
struct Cut {
  SoupServerMessage* msg = nullptr;  // referenced
  std::size_t keep = 0;
  std::size_t written = 0;
  gulong wroteId = 0;
  guint idle = 0;
};

struct TestServer::Impl {
  SoupServer* server = nullptr;
  std::uint16_t port = 0;
  bool tls = false;
  std::map<std::string, Route> routes;
  std::vector<RecordedRequest> requests;
  std::vector<SoupServerMessage*> paused;  // referenced
  // Lists, not vectors: timers and signal handlers hold the addresses of the entries, which must
  // not move when another answer starts. Entries stay until ~Impl, even once their answer has
  // ended.
  std::list<Drip> drips;
  std::list<Cut> cuts;

  static void onRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
    static_cast<Impl*>(data)->handle(msg);
  }

  void handle(SoupServerMessage* msg) {
    RecordedRequest request;
    request.method = soup_server_message_get_method(msg);
    GUri* uri = soup_server_message_get_uri(msg);
    request.path = g_uri_get_path(uri);
    const char* query = g_uri_get_query(uri);
    request.query = query ? query : "";
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(msg),
        +[](const char* name, const char* value, gpointer target) {
          static_cast<Headers*>(target)->emplace_back(name, value);
        },
        &request.headers);
    GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(msg));
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    if (size) request.body.assign(data, size);
    g_bytes_unref(body);
    // Recorded before the route is looked up, so a Handler that reads requests() already finds its
    // own request there, as the last one.
    requests.push_back(request);

    auto found = routes.find(request.path);
    if (found == routes.end()) {
      soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
      return;
    }
    if (auto* handler = std::get_if<Handler>(&found->second)) {
      Reply reply = (*handler)(request);
      soup_server_message_set_status(msg, static_cast<guint>(reply.status), nullptr);
      SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
      for (const auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
      soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, reply.body.data(),
                               reply.body.size());
    } else if (std::holds_alternative<NeverAnswer>(found->second)) {
      // Pausing keeps libsoup from sending an answer when this callback returns. The extra
      // reference keeps the message valid until ~Impl releases it.
      paused.push_back(SOUP_SERVER_MESSAGE(g_object_ref(msg)));
      soup_server_message_pause(msg);
    } else if (const auto* slow = std::get_if<Slow>(&found->second)) {
      startDrip(msg, *slow);
    } else if (const auto* file = std::get_if<FileBody>(&found->second)) {
      GError* error = nullptr;
      GMappedFile* mapped = g_mapped_file_new(file->file.c_str(), FALSE, &error);
      if (!mapped) {
        g_clear_error(&error);
        soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
        return;
      }
      // The GBytes holds its own reference to the mapping, and the response body takes one on the
      // GBytes, so both local references can be dropped while the data is still to be sent.
      GBytes* bytes = g_mapped_file_get_bytes(mapped);
      g_mapped_file_unref(mapped);
      soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
      soup_message_body_append_bytes(soup_server_message_get_response_body(msg), bytes);
      g_bytes_unref(bytes);
    } else {
      startCut(msg, std::get<BreakOff>(found->second), request.method == "HEAD");
    }
  }

  // With a body of 1000 bytes and a keep of 300, the headers promise 1000, 300 are appended, and
  // the connection is closed once those are written, 700 bytes short. A keep beyond the body is
  // cut to its size.
  void startCut(SoupServerMessage* msg, const BreakOff& cut, bool head) {
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    soup_message_headers_set_content_length(soup_server_message_get_response_headers(msg),
                                            static_cast<goffset>(cut.body.size()));
    if (head) return;
    const std::size_t keep = std::min(cut.keep, cut.body.size());
    Cut& c = cuts.emplace_back();
    c.msg = SOUP_SERVER_MESSAGE(g_object_ref(msg));
    c.keep = keep;
    // The signal gives the size of each piece written, and the sum tells when keep is reached.
    // Closing is left to an idle callback, so the connection is not taken away while libsoup is
    // still emitting the signal; the check of idle prevents scheduling it twice.
    c.wroteId = g_signal_connect(msg, "wrote-body-data", G_CALLBACK(+[](SoupServerMessage*, guint size, gpointer data) {
                                   auto* cut = static_cast<Cut*>(data);
                                   cut->written += size;
                                   if (cut->written >= cut->keep && cut->idle == 0) cut->idle = g_idle_add(onCut, cut);
                                 }),
                                 &c);
    if (keep > 0) {
      soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, cut.body.data(), keep);
    } else {
      // With no body bytes to write, the signal cannot be waited for, so the drop is scheduled
      // directly.
      c.idle = g_idle_add(onCut, &c);
    }
  }

  // Drops the connection of a cut answer.
  static gboolean onCut(gpointer data) {
    auto* cut = static_cast<Cut*>(data);
    cut->idle = 0;
    if (cut->wroteId) g_signal_handler_disconnect(cut->msg, cut->wroteId);
    cut->wroteId = 0;
    if (GIOStream* stream = soup_server_message_steal_connection(cut->msg)) {
      g_io_stream_close(stream, nullptr, nullptr);
      g_object_unref(stream);
    }
    return G_SOURCE_REMOVE;
  }

  void startDrip(SoupServerMessage* msg, const Slow& slow) {
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    if (slow.withLength) {
      soup_message_headers_set_content_length(headers, static_cast<goffset>(slow.body.size()));
    } else {
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    }
    Drip& drip = drips.emplace_back();
    drip.msg = SOUP_SERVER_MESSAGE(g_object_ref(msg));
    drip.body = slow.body;
    // A size of 0 would append nothing at every tick and never reach the end of the body.
    drip.chunkSize = std::max<std::size_t>(1, slow.chunkSize);
    // The message can also finish early, when the client goes away; stopping the timer here keeps
    // a later tick from writing to an ended message.
    drip.finishedId = g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
                                         auto* d = static_cast<Drip*>(data);
                                         d->finished = true;
                                         if (d->timer) g_source_remove(d->timer);
                                         d->timer = 0;
                                       }),
                                       &drip);
    drip.timer = g_timeout_add(static_cast<guint>(slow.interval.count()), onDripTick, &drip);
    // Held until the first tick, one interval after the request, so that libsoup does not go on to
    // write a body that has no piece yet.
    soup_server_message_pause(msg);
  }

  // A body of 10 bytes in pieces of 4 goes out as 4, 4 and 2, and the third tick ends the answer.
  // An empty body is ended by the first tick with nothing appended.
  static gboolean onDripTick(gpointer data) {
    auto* drip = static_cast<Drip*>(data);
    std::size_t n = std::min(drip->chunkSize, drip->body.size() - drip->pos);
    SoupMessageBody* body = soup_server_message_get_response_body(drip->msg);
    if (n) soup_message_body_append(body, SOUP_MEMORY_COPY, drip->body.data() + drip->pos, n);
    drip->pos += n;
    bool last = drip->pos >= drip->body.size();
    if (last) {
      soup_message_body_complete(body);
      // Cleared before the message runs on: the return value removes the source, and neither the
      // finished handler nor ~Impl may remove it a second time.
      drip->timer = 0;
    }
    soup_server_message_unpause(drip->msg);
    return last ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }

  // The order matters: sources and signal handlers go first because they point into the lists, so
  // disconnecting the server cannot call back into them. The message references are given up after
  // that, and the server's own last.
  ~Impl() {
    for (Cut& cut : cuts) {
      if (cut.idle) g_source_remove(cut.idle);
      if (cut.wroteId) g_signal_handler_disconnect(cut.msg, cut.wroteId);
    }
    for (Drip& drip : drips) {
      if (drip.timer) g_source_remove(drip.timer);
      drip.timer = 0;
      g_signal_handler_disconnect(drip.msg, drip.finishedId);
    }
    soup_server_disconnect(server);
    for (Drip& drip : drips) g_object_unref(drip.msg);
    for (Cut& cut : cuts) g_object_unref(cut.msg);
    for (SoupServerMessage* msg : paused) g_object_unref(msg);
    g_object_unref(server);
  }
};

TestServer::TestServer() : TestServer(std::string()) {}

TestServer::TestServer(const std::string& certificateAndKeyPem) : impl_(std::make_unique<Impl>()) {
  GError* error = nullptr;
  unsigned options = SOUP_SERVER_LISTEN_IPV4_ONLY;
  if (certificateAndKeyPem.empty()) {
    impl_->server = soup_server_new(nullptr, nullptr);
  } else {
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(
        certificateAndKeyPem.c_str(), static_cast<gssize>(certificateAndKeyPem.size()), &error);
    if (!certificate) {
      std::string text = error ? error->message : "unknown error";
      g_clear_error(&error);
      throw std::runtime_error("test server certificate: " + text);
    }
    impl_->server = soup_server_new("tls-certificate", certificate, nullptr);
    g_object_unref(certificate);
    impl_->tls = true;
    options |= SOUP_SERVER_LISTEN_HTTPS;
  }
  if (!soup_server_listen_local(impl_->server, 0, static_cast<SoupServerListenOptions>(options), &error)) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    g_object_unref(impl_->server);
    impl_->server = nullptr;
    throw std::runtime_error("test server cannot listen: " + text);
  }
  GSList* uris = soup_server_get_uris(impl_->server);
  if (uris) impl_->port = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  // A null path makes onRequest the handler for every path, which leaves the exact matching to
  // handle.
  soup_server_add_handler(impl_->server, nullptr, Impl::onRequest, impl_.get(), nullptr);
}

TestServer::~TestServer() = default;

std::string TestServer::baseUrl() const {
  return (impl_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(impl_->port);
}
std::string TestServer::url(const std::string& path) const { return baseUrl() + path; }
std::uint16_t TestServer::port() const { return impl_->port; }

void TestServer::route(const std::string& path, Handler handler) { impl_->routes[path] = std::move(handler); }

void TestServer::reply(const std::string& path, Reply reply) {
  route(path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void TestServer::reply(const std::string& path, int status, std::string body, Headers headers) {
  reply(path, Reply{status, std::move(headers), std::move(body)});
}

void TestServer::neverAnswer(const std::string& path) { impl_->routes[path] = NeverAnswer{}; }

void TestServer::slow(const std::string& path, std::string body, std::size_t chunkSize,
                      std::chrono::milliseconds interval, bool withLength) {
  impl_->routes[path] = Slow{std::move(body), chunkSize, interval, withLength};
}

void TestServer::file(const std::string& path, const std::string& filePath) {
  impl_->routes[path] = FileBody{filePath};
}

void TestServer::breakOff(const std::string& path, std::string body, std::size_t keep) {
  impl_->routes[path] = BreakOff{std::move(body), keep};
}

// A reference to the live record: later requests and clearRequests change it, and growth can
// invalidate iterators and element references kept across a turn of the loop.
const std::vector<RecordedRequest>& TestServer::requests() const { return impl_->requests; }

std::vector<RecordedRequest> TestServer::requestsTo(const std::string& path) const {
  std::vector<RecordedRequest> out;
  for (const auto& r : impl_->requests) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

void TestServer::clearRequests() { impl_->requests.clear(); }

// If the setup throws, the static stays uninitialised and the next call tries again; after a
// success every call gives the same port.
std::string closedPortUrl() {
  // Bound once and never closed: a bound socket that does not listen answers every connection
  // attempt with a reset, and keeps its port from being given to anyone else.
  static const int port = [] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("no socket for the closed port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ::close(fd);
      throw std::runtime_error("cannot bind the closed port");
    }
    return static_cast<int>(ntohs(address.sin_port));
  }();
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace platform::http::testing

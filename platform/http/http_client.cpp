/*
 * Runs each HTTP request as its own RequestOp, a chain of asynchronous GIO and libsoup steps whose
 * end completes a Task<Response>. The public calls build an op, let prepare() check the address
 * and headers, add a body, chunk callback or file path, and then call start(). From there control
 * passes from callback to callback: open the file if there is one, send, read a chunk, hand it on,
 * read again, until finish() closes the streams and complete() settles the task. Client and
 * requests share the libsoup session and the set of live requests, and the ops hold the client
 * only weakly. The encoders at the end stand apart from this.
 */
#include "platform/http/http_client.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <set>

#include "platform/http/service_address.h"

namespace platform::http {

namespace {

// The size test comes first because std::equal reads as many characters of b as a has. Folding is
// ASCII only, so the result does not depend on the locale.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return g_ascii_tolower(x) == g_ascii_tolower(y); });
}

constexpr char kHex[] = "0123456789ABCDEF";

// Writes one byte as % and two hex digits, high half first: 0xE9 gives kHex[14] and kHex[9], so
// "%E9". The parameter must be unsigned, since a negative char would index outside kHex.
void appendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

bool isAsciiAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Works byte by byte, so a UTF-8 character of two bytes becomes two escapes. "a b~" gives
// "a+b%7E".
void appendFormEncoded(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    if (isAsciiAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      appendEscaped(out, c);
    }
  }
}

// A header that libsoup would refuse (with a critical) or that could split the request.
bool validHeader(const std::string& name, const std::string& value) {
  // A name must be non-empty printable ASCII without blank or colon; the colon would end the name
  // early on the wire.
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= ' ' || c >= 0x7F || c == ':') return false;
  }
  // An empty value is allowed. The zero byte needs its own search because it ends the "\r\n"
  // literal's character set, and prepare() passes the value on as a C string, which would stop
  // there.
  return value.find_first_of("\r\n", 0) == std::string::npos && value.find('\0') == std::string::npos;
}

// Upper bound for one read, not a promised chunk size: a read may return fewer bytes, so a body of
// 150000 bytes takes at least three reads.
constexpr gsize kReadSize = 64 * 1024;

// Decides what happens to the body and how the time limit counts: whole and head are bounded as
// one piece, chunks and file restart the timer as data arrives (see idleTimer).
enum class Mode { whole, head, chunks, file };

}  // namespace

// ---------------------------------------------------------------------------------------------
// CancelHandle

struct CancelHandle::State {
  // One reference is owned here and dropped in the destructor, which is why copying is deleted. A
  // request takes its own reference, so it can outlive every handle.
  GCancellable* cancellable = g_cancellable_new();
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { g_object_unref(cancellable); }
};

CancelHandle::CancelHandle() : state_(std::make_shared<State>()) {}
void CancelHandle::cancel() { g_cancellable_cancel(state_->cancellable); }
bool CancelHandle::isCancelled() const { return g_cancellable_is_cancelled(state_->cancellable); }

// ---------------------------------------------------------------------------------------------
// Response

std::optional<std::string> Response::findHeader(std::string_view name) const {
  // Names may repeat; the first match in the order received wins.
  for (const auto& [n, v] : headers) {
    if (equalsIgnoreCase(n, name)) return v;
  }
  return std::nullopt;
}

// An absent header and an empty one look the same here; findHeader tells them apart.
std::string Response::header(std::string_view name) const { return findHeader(name).value_or(""); }

std::optional<std::uint64_t> Response::contentLength() const {
  auto text = findHeader("Content-Length");
  if (!text) return std::nullopt;
  std::string_view s = *text;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // Nineteen digits are the most that fit without an overflow check: 9999999999999999999 is below
  // 2^64, about 1.8e19. Longer text gives no value, even when leading zeros make it long.
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "42", n goes 0, 4, 42. A sign, an inner blank or a list such as "5, 5" has already
    // returned nullopt above.
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// One request in flight. It keeps itself alive (keep_) while an asynchronous step is outstanding;
// exactly one step is outstanding at a time, and every step ends in a callback that either starts
// the next one or finishes. Time-outs and cancels only cancel `cancellable_`, which makes the
// outstanding step end with G_IO_ERROR_CANCELLED.

class RequestOp;

struct HttpClient::Impl {
  SoupSession* session = nullptr;
  std::string userAgent;
  std::chrono::milliseconds timeout{0};
  // Plain pointers without ownership. An op enters in start() and leaves in complete(), and its
  // keep_ holds it alive in between, so the entries stay valid.
  std::set<RequestOp*> live;
  ~Impl();
};

class RequestOp {
 public:
  // Takes a reference of its own to the session, because the request's last steps can run after
  // the client is gone.
  RequestOp(const std::shared_ptr<HttpClient::Impl>& owner, Mode mode, std::chrono::milliseconds timeout)
      : owner_(owner), session_(SOUP_SESSION(g_object_ref(owner->session))), mode_(mode), timeout_(timeout) {}

  ~RequestOp() {
    if (msg_) {
      // The "restarted" handler carries a bare pointer to this op, so it must be disconnected in
      // case something else still holds the message.
      g_signal_handlers_disconnect_by_data(msg_, this);
      g_object_unref(msg_);
    }
    g_object_unref(cancellable_);
    g_object_unref(session_);
  }
  RequestOp(const RequestOp&) = delete;
  RequestOp& operator=(const RequestOp&) = delete;

  Task<Response> task() const { return completer_.task(); }

  // Sets up the message; false (with the Response finished) when the request cannot be sent.
  bool prepare(const char* method, const std::string& url, const RequestOptions& options) {
    // The address and all headers are checked before the message is created, so a rejected request
    // leaves nothing to undo but the parsed address.
    GError* error = nullptr;
    GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error);
    if (!uri) {
      std::string text = error ? error->message : "invalid address";
      g_clear_error(&error);
      return reject("Invalid address: " + text);
    }
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    bool http = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
    if (!http || !host || !*host) {
      g_uri_unref(uri);
      return reject("Invalid address: not an http or https address: " + url);
    }
    for (const auto& [name, value] : options.headers) {
      if (!validHeader(name, value)) {
        g_uri_unref(uri);
        return reject("Invalid request header: " + name);
      }
    }
    msg_ = soup_message_new_from_uri(method, uri);
    g_uri_unref(uri);
    if (!msg_) return reject("Invalid address: " + url);
    url_ = url;
    // The session follows a redirect by restarting the message at its new address, before it
    // connects there: the new address is checked first.
    g_signal_connect(msg_, "restarted", G_CALLBACK(+[](SoupMessage* msg, gpointer data) {
                       static_cast<RequestOp*>(data)->checkRedirect(msg);
                     }),
                     this);
    // Appending rather than replacing keeps repeated names as separate fields, in the caller's
    // order.
    SoupMessageHeaders* headers = soup_message_get_request_headers(msg_);
    for (const auto& [name, value] : options.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    if (options.cancel) {
      // finish() drops this reference, so a prepare() that returned true must be followed by
      // start().
      external_ = G_CANCELLABLE(g_object_ref(options.cancel->state()->cancellable));
    }
    return true;
  }

  void setBody(std::string body, const std::string& contentType) {
    // g_bytes_new copies the data, so the body string may go away when this returns. Needs msg_,
    // hence only after a successful prepare().
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(msg_, contentType.c_str(), bytes);
    g_bytes_unref(bytes);
  }

  void setSink(ChunkFn onChunk) { onChunk_ = std::move(onChunk); }
  void setFile(std::string path, ProgressFn onProgress) {
    path_ = std::move(path);
    onProgress_ = std::move(onProgress);
  }

  void start(std::shared_ptr<RequestOp> self) {
    // From here the op owns itself through keep_; complete() breaks that cycle. This has to come
    // before the first asynchronous step, whose callback gets only a bare pointer.
    keep_ = std::move(self);
    if (auto owner = owner_.lock()) owner->live.insert(this);
    if (external_) {
      // Runs at once when the handle is already cancelled; may run on another thread, where only
      // the thread-safe g_cancellable_cancel is used.
      externalId_ = g_cancellable_connect(
          external_, G_CALLBACK(+[](GCancellable*, gpointer ours) { g_cancellable_cancel(G_CANCELLABLE(ours)); }),
          g_object_ref(cancellable_), g_object_unref);
    }
    // Armed before the file is opened, so that opening it counts against the limit too.
    armTimer();
    if (mode_ == Mode::file) {
      GFile* file = g_file_new_for_path(path_.c_str());
      // The file is opened before anything is sent: a path that cannot be written ends the request
      // without contacting the server. No etag check is made and no backup is kept.
      g_file_replace_async(file, nullptr, FALSE, G_FILE_CREATE_NONE, G_PRIORITY_DEFAULT, cancellable_, onFileOpened,
                           this);
      g_object_unref(file);
    } else {
      send();
    }
  }

  // The client is going away: end this request promptly.
  void abandon() {
    // Only flags and cancels; the outstanding step still ends in its callback, which finishes the
    // request in the usual way.
    abandoned_ = true;
    g_cancellable_cancel(cancellable_);
  }

 private:
  // Completes the task at once, without start(): no timer, no entry in live and no keep_ exist
  // yet. Returns false so that prepare() can return its result directly.
  bool reject(std::string text) {
    response_.failure = Failure::badRequest;
    response_.errorText = std::move(text);
    completer_.complete(std::move(response_));
    return false;
  }

  bool idleTimer() const { return mode_ == Mode::chunks || mode_ == Mode::file; }

  // Replaces any running timer, so calling it again restarts the full limit. A limit of zero or
  // less leaves none running.
  void armTimer() {
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
    if (timeout_.count() <= 0) return;
    // The limit is clamped before the cast: 5000000000 ms would otherwise wrap to 705032704 ms.
    timer_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::min<long long>(timeout_.count(), G_MAXUINT)),
        +[](gpointer data) -> gboolean {
          auto* op = static_cast<RequestOp*>(data);
          // Returning G_SOURCE_REMOVE destroys the source, so its id must be forgotten, or
          // armTimer() or finish() would remove an id that no longer exists.
          op->timer_ = 0;
          op->timedOut_ = true;
          g_cancellable_cancel(op->cancellable_);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }

  void send() { soup_session_send_async(session_, msg_, G_PRIORITY_DEFAULT, cancellable_, onSent, this); }

  static void onFileOpened(GObject* source, GAsyncResult* result, gpointer data) {
    auto* op = static_cast<RequestOp*>(data);
    GError* error = nullptr;
    GFileOutputStream* out = g_file_replace_finish(G_FILE(source), result, &error);
    if (!out) {
      // Failure::file is only the fallback: a time-out or cancel during the opening is reported as
      // such by failFromError.
      op->failFromError(error, Failure::file);
      g_error_free(error);
      op->finish();
      return;
    }
    op->out_ = G_OUTPUT_STREAM(out);
    op->send();
  }

  // Runs when the answer's status and headers are in; the body is still to be read from the
  // stream.
  static void onSent(GObject* source, GAsyncResult* result, gpointer data) {
    auto* op = static_cast<RequestOp*>(data);
    GError* error = nullptr;
    GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!stream) {
      op->failFromError(error, Failure::connection);
      g_error_free(error);
      op->finish();
      return;
    }
    op->stream_ = stream;
    op->response_.status = static_cast<int>(soup_message_get_status(op->msg_));
    SoupMessageHeaders* headers = soup_message_get_response_headers(op->msg_);
    soup_message_headers_foreach(
        headers,
        +[](const char* name, const char* value, gpointer target) {
          static_cast<Headers*>(target)->emplace_back(name, value);
        },
        &op->response_.headers);
    // With another transfer encoding, such as chunked, the length is not known in advance and
    // total stays empty.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
      op->progress_.total = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
    }
    // The wait for the answer used up part of the limit; a streamed body starts with a full one.
    if (op->idleTimer()) op->armTimer();
    if (op->mode_ == Mode::head) {
      op->atEnd_ = true;  // an answer to HEAD has no body
      op->finish();
      return;
    }
    op->readNext();
  }

  // The callback asks for the next read only after it has dealt with the current chunk, so no two
  // reads overlap on the stream.
  void readNext() {
    g_input_stream_read_bytes_async(stream_, kReadSize, G_PRIORITY_DEFAULT, cancellable_, onRead, this);
  }

  static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto* op = static_cast<RequestOp*>(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!bytes) {
      op->failFromError(error, Failure::connection);
      g_error_free(error);
      op->finish();
      return;
    }
    gsize size = 0;
    const char* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // An empty read is the end of the body, not a pause. atEnd_ then tells finish() that the
    // stream can be closed normally.
    if (size == 0) {
      g_bytes_unref(bytes);
      op->atEnd_ = true;
      op->finish();
      return;
    }
    // Counted before the callbacks run, so the progress they see includes the current chunk: after
    // chunks of 65536 and 1000 bytes it is 66536.
    op->progress_.received += size;
    op->response_.bytesReceived = op->progress_.received;
    // In file mode this one period has to cover both writing the chunk and waiting for the next
    // one, as onWritten does not restart the timer.
    if (op->idleTimer()) op->armTimer();
    switch (op->mode_) {
      case Mode::whole:
      // A HEAD request finishes in onSent and does not get here; the label completes the switch.
      case Mode::head:
        op->response_.body.append(chunk, size);
        g_bytes_unref(bytes);
        op->readNext();
        return;
      case Mode::chunks: {
        bool more = false;
        // An exception must not unwind through GLib's C frames, so it is stored and later handed
        // to the task by complete(). Without a callback the chunks are just counted.
        try {
          more = op->onChunk_ ? op->onChunk_(std::string_view(chunk, size), op->progress_) : true;
        } catch (...) {
          op->callbackError_ = std::current_exception();
        }
        // The view given to the callback points into these bytes, so it is valid only during the
        // call.
        g_bytes_unref(bytes);
        if (op->callbackError_) {
          op->finish();
        } else if (!more) {
          op->response_.failure = Failure::cancelled;
          op->response_.errorText = "Cancelled";
          op->finish();
        } else {
          op->readNext();
        }
        return;
      }
      case Mode::file:
        // The asynchronous write uses the buffer without copying it. Since the next read waits for
        // onWritten, one chunk at most is held and a slow disk slows the download.
        op->pending_ = bytes;  // kept until the write has finished
        g_output_stream_write_all_async(op->out_, chunk, size, G_PRIORITY_DEFAULT, op->cancellable_, onWritten, op);
        return;
    }
  }

  static void onWritten(GObject* source, GAsyncResult* result, gpointer data) {
    auto* op = static_cast<RequestOp*>(data);
    GError* error = nullptr;
    gboolean written = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
    // The write has ended, whether it worked or not, so the chunk is released before the result is
    // looked at.
    g_bytes_unref(op->pending_);
    op->pending_ = nullptr;
    if (!written) {
      op->failFromError(error, Failure::file);
      g_error_free(error);
      op->finish();
      return;
    }
    if (op->onProgress_) {
      try {
        op->onProgress_(op->progress_);
      } catch (...) {
        op->callbackError_ = std::current_exception();
        op->finish();
        return;
      }
    }
    op->readNext();
  }

  void checkRedirect(SoupMessage* msg) {
    // When "restarted" is emitted after a redirect, the message already carries the new address.
    char* target = g_uri_to_string(soup_message_get_uri(msg));
    // Compared with the address first asked for, not with the previous hop, so a chain of
    // redirects cannot loosen the rule step by step. A request begun over https is refused a plain
    // http target on a non-loopback host.
    std::string problem = redirectProblem(url_, target ? target : "");
    g_free(target);
    if (problem.empty()) return;
    redirectRefused_ = std::move(problem);
    // Ends the outstanding send; failFromError then finds redirectRefused_ set and reports the
    // reason.
    g_cancellable_cancel(cancellable_);
  }

  void failFromError(const GError* error, Failure otherwise) {
    // A refused redirect, a time-out and a caller's cancel all arrive as G_IO_ERROR_CANCELLED. The
    // recorded reason tells them apart, and the refusal has to be asked for first.
    if (!redirectRefused_.empty()) {
      // The address is not named: it may hold what the server put there.
      response_.failure = Failure::badRequest;
      response_.errorText = "Redirect refused: " + redirectRefused_;
      return;
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      if (timedOut_) {
        response_.failure = Failure::timeout;
        response_.errorText = "Timed out after " + std::to_string(timeout_.count()) + " ms";
      } else {
        response_.failure = Failure::cancelled;
        response_.errorText = "Cancelled";
      }
      return;
    }
    // A TLS error is recognised by its domain whichever step reports it; `otherwise` names the
    // step's own kind of failure.
    if (error->domain == G_TLS_ERROR) {
      response_.failure = Failure::tls;
    } else {
      response_.failure = otherwise;
    }
    response_.errorText = error->message;
  }

  // Ends the request: closes the streams, then (for a file, once it is closed) completes the task.
  void finish() {
    // The timer goes first: it holds a bare pointer to this op, and it must not cut into the
    // closing of the file.
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
    if (external_) {
      // The id is 0 when the handle was already cancelled at connect time, and then there is
      // nothing to disconnect.
      if (externalId_) g_cancellable_disconnect(external_, externalId_);
      externalId_ = 0;
      g_object_unref(external_);
      external_ = nullptr;
    }
    if (stream_) {
      // Closing a body that was not read to its end would otherwise read and discard the rest; a
      // cancelled close drops the connection instead.
      if (!atEnd_) g_cancellable_cancel(cancellable_);
      // Nobody waits for this close, so the op may be gone when it ends; that is why the callback
      // gets no pointer to it.
      g_input_stream_close_async(stream_, G_PRIORITY_DEFAULT, atEnd_ ? nullptr : cancellable_, onInputClosed, nullptr);
      stream_ = nullptr;  // the close callback drops the reference
    }
    if (out_) {
      // Closed without a cancellable, so that what was written so far is kept.
      GOutputStream* out = out_;
      out_ = nullptr;
      // The task completes only after this close, so a caller who sees it finished finds the file
      // closed. keep_ still holds the op until then.
      g_output_stream_close_async(out, G_PRIORITY_DEFAULT, nullptr, onOutputClosed, this);
      return;
    }
    complete();
  }

  static void onInputClosed(GObject* source, GAsyncResult* result, gpointer) {
    g_input_stream_close_finish(G_INPUT_STREAM(source), result, nullptr);
    g_object_unref(source);
  }

  static void onOutputClosed(GObject* source, GAsyncResult* result, gpointer data) {
    auto* op = static_cast<RequestOp*>(data);
    GError* error = nullptr;
    if (!g_output_stream_close_finish(G_OUTPUT_STREAM(source), result, &error)) {
      // The first failure is the one reported; an error on closing counts only when all went well
      // before.
      if (op->response_.failure == Failure::none) {
        op->response_.failure = Failure::file;
        op->response_.errorText = error->message;
      }
      g_error_free(error);
    }
    g_object_unref(source);
    op->complete();
  }

  void complete() {
    // A body read to its end keeps its result, even if the client went away while the file was
    // being closed.
    if (abandoned_ && response_.failure == Failure::none && !atEnd_) {
      response_.failure = Failure::cancelled;
      response_.errorText = "Cancelled";
    }
    // An exception from the caller's callback takes precedence over whatever the Response holds.
    if (callbackError_) {
      completer_.fail(callbackError_);
    } else {
      completer_.complete(std::move(response_));
    }
    // When the client is already gone the lock fails and there is no set left to leave.
    if (auto owner = owner_.lock()) owner->live.erase(this);
    auto self = std::move(keep_);  // may destroy this when the scope ends
  }

  // Weak, so that running requests do not keep the client's state alive and its destructor can
  // cancel them.
  std::weak_ptr<HttpClient::Impl> owner_;
  SoupSession* session_;
  SoupMessage* msg_ = nullptr;
  // Separate from the caller's cancellable, so that a time-out here does not cancel other requests
  // sharing the same CancelHandle.
  GCancellable* cancellable_ = g_cancellable_new();
  GCancellable* external_ = nullptr;
  gulong externalId_ = 0;
  guint timer_ = 0;
  bool timedOut_ = false;
  bool abandoned_ = false;
  std::string url_;              // the address first asked for
  std::string redirectRefused_;  // why a redirect was not followed
  bool atEnd_ = false;
  Mode mode_;
  std::chrono::milliseconds timeout_;
  GInputStream* stream_ = nullptr;
  GOutputStream* out_ = nullptr;
  GBytes* pending_ = nullptr;
  std::string path_;
  ChunkFn onChunk_;
  ProgressFn onProgress_;
  Progress progress_;
  Response response_;
  std::exception_ptr callbackError_;
  Completer<Response> completer_;
  // Set exactly while the request runs, from start() to complete().
  std::shared_ptr<RequestOp> keep_;
};

HttpClient::Impl::~Impl() {
  // Cancelling does not complete the tasks here; each op ends later from the main loop, using its
  // own session reference, so dropping the client's below is fine.
  auto ops = live;
  for (RequestOp* op : ops) op->abandon();
  g_object_unref(session);
}

// ---------------------------------------------------------------------------------------------
// HttpClient

HttpClient::HttpClient(ClientConfig config) : impl_(std::make_shared<Impl>()) {
  // The session's own I/O time-out is off: every request carries its own limit (see the header).
  impl_->session =
      soup_session_new_with_options("max-conns-per-host", std::max(1, config.maxConnectionsPerHost), "max-conns",
                                    std::max(std::max(1, config.maxConnectionsPerHost), config.maxConnections),
                                    "timeout", 0u, "user-agent", config.userAgent.c_str(), nullptr);
  // The connection limits given above are raised where needed: 0 per host becomes 1, and 20 per
  // host with a total of 10 makes the total 20.
  impl_->userAgent = config.userAgent;
  impl_->timeout = config.timeout;
}

HttpClient::~HttpClient() = default;

void HttpClient::setUserAgent(const std::string& userAgent) {
  impl_->userAgent = userAgent;
  soup_session_set_user_agent(impl_->session, userAgent.c_str());
}
const std::string& HttpClient::userAgent() const { return impl_->userAgent; }
// Read by makeOp when a request is created; requests already running keep the limit they started
// with.
void HttpClient::setTimeout(std::chrono::milliseconds timeout) { impl_->timeout = timeout; }
std::chrono::milliseconds HttpClient::timeout() const { return impl_->timeout; }

namespace {

std::shared_ptr<RequestOp> makeOp(const std::shared_ptr<HttpClient::Impl>& impl, Mode mode,
                                  const RequestOptions& options) {
  // An option of zero is a set value and means no limit; only an unset option falls back to the
  // client's default.
  return std::make_shared<RequestOp>(impl, mode, options.timeout.value_or(impl->timeout));
}

}  // namespace

// When prepare() refuses, the task returned is already finished with Failure::badRequest; the
// other calls share this pattern.
Task<Response> HttpClient::get(const std::string& url, RequestOptions options) {
  auto op = makeOp(impl_, Mode::whole, options);
  if (op->prepare(SOUP_METHOD_GET, url, options)) op->start(op);
  return op->task();
}

Task<Response> HttpClient::head(const std::string& url, RequestOptions options) {
  auto op = makeOp(impl_, Mode::head, options);
  if (op->prepare(SOUP_METHOD_HEAD, url, options)) op->start(op);
  return op->task();
}

Task<Response> HttpClient::post(const std::string& url, std::string body, const std::string& contentType,
                                RequestOptions options) {
  auto op = makeOp(impl_, Mode::whole, options);
  if (op->prepare(SOUP_METHOD_POST, url, options)) {
    // The body goes onto the message that prepare() created, and must be there before start()
    // sends it.
    op->setBody(std::move(body), contentType);
    op->start(op);
  }
  return op->task();
}

Task<Response> HttpClient::postForm(const std::string& url, const FormFields& fields, RequestOptions options) {
  return post(url, encodeForm(fields), kFormContentType, std::move(options));
}

Task<Response> HttpClient::getStream(const std::string& url, ChunkFn onChunk, RequestOptions options) {
  auto op = makeOp(impl_, Mode::chunks, options);
  if (op->prepare(SOUP_METHOD_GET, url, options)) {
    op->setSink(std::move(onChunk));
    op->start(op);
  }
  return op->task();
}

Task<Response> HttpClient::getToFile(const std::string& url, const std::string& path, ProgressFn onProgress,
                                     RequestOptions options) {
  auto op = makeOp(impl_, Mode::file, options);
  if (op->prepare(SOUP_METHOD_GET, url, options)) {
    // The file is opened in start(), so a rejected address or header leaves an existing file at
    // this path untouched.
    op->setFile(path, std::move(onProgress));
    op->start(op);
  }
  return op->task();
}

// ---------------------------------------------------------------------------------------------
// Encoding

std::string encodeForm(const FormFields& fields) {
  // Fields q="a b" and q="" give "q=a+b&q=": repeated names stay, and an empty value keeps its
  // "=". No fields give an empty string.
  std::string out;
  bool first = true;
  for (const auto& [name, value] : fields) {
    if (!first) out += '&';
    first = false;
    appendFormEncoded(out, name);
    out += '=';
    appendFormEncoded(out, value);
  }
  return out;
}

// Unlike the form encoding, a blank becomes "%20" and "~" stays, so the two results are not
// interchangeable: "a b~" gives "a%20b~".
std::string percentEncodeComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (isAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

std::string percentEncodeAddress(std::string_view text) {
  // The percent sign is kept so that escapes already present are not encoded twice: "a%20b c"
  // gives "a%20b%20c". A literal percent sign therefore has to be encoded by the caller
  // beforehand.
  static constexpr std::string_view kKept = "-._~:/?#[]@!$&'()*+,;=%";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (isAsciiAlnum(c) || kKept.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

}  // namespace platform::http

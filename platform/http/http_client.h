#pragma once
// HttpClient: HTTP and HTTPS over one libsoup session, bridged into Task<Response>.
//
// Failure contract (the same for every request): a request's task never fails for a transport
// problem. An address that does not parse, a refused connection, a name that does not resolve, a
// TLS failure (certificates are always checked), a time-out, a cancel or a broken transfer give a
// Response with `failure` set, `errorText` describing it and, when no answer arrived, status 0.
// Any HTTP status that did arrive (404, 500, ...) is a transport success: ok() holds and the
// caller looks at `status`. The task fails only with an exception thrown by the caller's own
// chunk or progress callback.
//
// Thread rule: construct, call and destroy on the main thread; tasks finish on the main context.
// Destroying the client cancels the requests it still has in flight (their tasks finish with
// Failure::cancelled).
//
// Time-outs: `timeout` bounds a whole request (connect, answer and body) for get/head/post; for the
// streamed calls it is an idle limit (no byte for that long), because a large download may take
// far longer than any fixed bound. A time-out of zero means no limit.
//
// Redirects are followed when their address passes the rules the first address met
// (redirectProblem in platform/http/service_address.h), before anything is sent there; otherwise
// the request ends with Failure::badRequest. A compressed body (gzip, deflate, br) arrives decoded.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async/task.h"

namespace platform::http {

// Header fields or form fields, in order; names may repeat.
using Headers = std::vector<std::pair<std::string, std::string>>;
using FormFields = std::vector<std::pair<std::string, std::string>>;

inline constexpr char kDefaultUserAgent[] = "brenmoor/0.1.0";
inline constexpr char kFormContentType[] = "application/x-www-form-urlencoded; charset=utf-8";
inline constexpr char kJsonContentType[] = "application/json; charset=utf-8";

enum class Failure {
  none,
  badRequest,  // not an http or https address that parses, a header that cannot be sent, or a
               // redirect to an address that redirectProblem refuses
  connection,  // refused, unreachable, name not resolved, connection lost
  tls,         // handshake or certificate failure
  timeout,
  cancelled,  // by a CancelHandle, a chunk callback that returned false, or the client's end
  file,       // the destination file of getToFile could not be written
};

struct Response {
  int status = 0;    // HTTP status; 0 when no answer arrived
  std::string body;  // raw bytes; empty for HEAD and the streamed calls
  Headers headers;   // raw answer headers, in the order received
  Failure failure = Failure::none;
  std::string errorText;            // empty when failure is none
  std::uint64_t bytesReceived = 0;  // body bytes received (also for streamed calls)

  // Transport success: an HTTP answer arrived and its body was read in full.
  bool ok() const { return failure == Failure::none && status != 0; }
  // ok() and a 2xx status.
  bool isSuccess() const { return ok() && status >= 200 && status < 300; }
  // The first header of that name, compared without case; "" when absent.
  std::string header(std::string_view name) const;
  std::optional<std::string> findHeader(std::string_view name) const;
  // The "Content-Length" header as a number; none when absent or not a decimal integer.
  std::optional<std::uint64_t> contentLength() const;
};

// A handle that cancels the requests it was given to. Copies share one cancel state. Cancelling
// finishes the affected tasks promptly with Failure::cancelled. Safe to call from any thread.
class CancelHandle {
 public:
  CancelHandle();
  void cancel();
  bool isCancelled() const;

  struct State;
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

struct RequestOptions {
  Headers headers;  // extra request headers, sent in this order
  // Overrides the client's default time-out for this request; zero means no limit.
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<CancelHandle> cancel;
};

struct Progress {
  std::uint64_t received = 0;          // body bytes so far
  std::optional<std::uint64_t> total;  // from Content-Length, when the answer gave one
};

// Called once per received chunk, in order, on the main thread. Return false to stop the transfer
// (the task then finishes with Failure::cancelled and errorText "Cancelled").
using ChunkFn = std::function<bool(std::string_view chunk, const Progress& progress)>;
// Called after each chunk has been written.
using ProgressFn = std::function<void(const Progress& progress)>;

struct ClientConfig {
  std::string userAgent = kDefaultUserAgent;
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
  int maxConnectionsPerHost = 2;  // libsoup's default; tile fetching raises it
  int maxConnections = 10;
};

class HttpClient {
 public:
  explicit HttpClient(ClientConfig config = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void setUserAgent(const std::string& userAgent);
  const std::string& userAgent() const;
  void setTimeout(std::chrono::milliseconds timeout);
  std::chrono::milliseconds timeout() const;

  Task<Response> get(const std::string& url, RequestOptions options = {});
  Task<Response> head(const std::string& url, RequestOptions options = {});
  // POST of a text body (for example JSON, with kJsonContentType).
  Task<Response> post(const std::string& url, std::string body, const std::string& contentType,
                      RequestOptions options = {});
  // POST of an HTML form, encoded by encodeForm, with kFormContentType.
  Task<Response> postForm(const std::string& url, const FormFields& fields, RequestOptions options = {});

  // Streamed GET: the body goes chunk by chunk to onChunk and is not kept in the Response.
  Task<Response> getStream(const std::string& url, ChunkFn onChunk, RequestOptions options = {});
  // Streamed GET into a file (created or truncated). Whatever body arrives is written, whatever the
  // status; a transfer that fails or is cancelled leaves the part already written.
  Task<Response> getToFile(const std::string& url, const std::string& path, ProgressFn onProgress = {},
                           RequestOptions options = {});

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// application/x-www-form-urlencoded as HTML forms write it: fields in the given order as
// name=value joined by "&"; in names and values the UTF-8 bytes A-Z a-z 0-9 * - . _ stay as they
// are, the blank becomes "+", every other byte becomes %XX with upper-case hex ("~" too).
std::string encodeForm(const FormFields& fields);

// Percent-encoding of one address component (a query value, a path segment): the unreserved bytes
// A-Z a-z 0-9 - . _ ~ stay as they are, every other byte (the blank too) becomes %XX, upper case.
std::string percentEncodeComponent(std::string_view text);

// Percent-encoding of a whole address: blanks, control bytes, non-ASCII bytes and the few
// characters never valid in an address (" < > \ ^ ` { | }) become %XX; characters with a meaning
// in an address (: / ? # [ ] @ ! $ & ' ( ) * + , ; = and %) stay as they are.
std::string percentEncodeAddress(std::string_view text);

}  // namespace platform::http

/*
 * Runs HttpClient against a local TestServer and compares both ends of the exchange. A test sets
 * the server's answer for a path, starts a request, which gives back a task, and drives that task
 * to its Response with runTask; the server's recorded requests then show what was really sent.
 * Failures of the transfer itself arrive in Response::failure with an error text, while HTTP error
 * statuses count as completed transfers. The encoding and Content-Length tests need no server.
 */
#include "platform/http/http_client.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/async/testing/run_loop.h"
#include "platform/http/testing/test_server.h"

using namespace platform;
using namespace platform::http;
using platform::http::testing::RecordedRequest;
using platform::http::testing::Reply;
using platform::http::testing::TestServer;
using platform::testing::runTask;
using platform::testing::runUntil;
using namespace std::chrono_literals;

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as "", so comparing
// with non-empty content also proves that the file exists.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A body of n bytes that is not one repeated byte, so misordered chunks show.
std::string patterned(std::size_t n) {
  // The pattern repeats every 26 bytes. Piece sizes that are not multiples of 26 start at
  // different letters: in pieces of 1000, the second begins at 1000 * 7 % 26 = 6, 'g', not 'a'.
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
  return s;
}

// Owns a new folder and deletes it with its content at the end of the scope. The clean-up does not
// go into subfolders: one with files in it would stay, and g_rmdir would then fail on the parent,
// so tests keep their files directly in the folder.
class TempDir {
 public:
  TempDir() {
    char* p = g_dir_make_tmp("http-test-XXXXXX", nullptr);
    // Throwing here leaves the object unconstructed, so the destructor never runs with an empty
    // path.
    if (!p) throw std::runtime_error("no temporary folder");
    path_ = p;
    g_free(p);
  }
  ~TempDir() {
    GDir* dir = g_dir_open(path_.c_str(), 0, nullptr);
    if (dir) {
      while (const char* name = g_dir_read_name(dir)) g_remove((path_ + "/" + name).c_str());
      g_dir_close(dir);
    }
    g_rmdir(path_.c_str());
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Googletest builds a new fixture for each test, so the request log starts empty. Members are
// destroyed in reverse order: the client goes first, while the server it may still be talking to
// exists. Keep the server declared before the client.
class HttpClientTest : public ::testing::Test {
 protected:
  TestServer server;
  HttpClient client;
};

TEST_F(HttpClientTest, GetGivesStatusBodyAndRawHeadersInOrder) {
  server.reply("/hello",
               Reply{200, {{"X-Multi", "one"}, {"X-Multi", "two"}, {"Content-Type", "text/plain"}}, "hi there"});
  RequestOptions options;
  options.headers = {{"Accept", "text/plain"}, {"X-Api-Key", "k1"}};
  Response r = runTask(client.get(server.url("/hello?a=1&b=x%20y"), options));

  ASSERT_TRUE(r.ok()) << r.errorText;
  EXPECT_TRUE(r.isSuccess());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "hi there");
  EXPECT_EQ(r.bytesReceived, 8u);
  EXPECT_EQ(r.header("content-type"), "text/plain");
  // Lookup ignores case and gives the first of several fields with the same name. The loop below
  // goes through the raw list to find both values in the order they were sent.
  EXPECT_EQ(r.header("x-multi"), "one");
  EXPECT_EQ(r.header("absent"), "");
  EXPECT_EQ(r.contentLength(), 8u);
  std::vector<std::string> multi;
  for (const auto& [n, v] : r.headers) {
    if (n == "X-Multi") multi.push_back(v);
  }
  EXPECT_EQ(multi, (std::vector<std::string>{"one", "two"}));

  ASSERT_EQ(server.requests().size(), 1u);
  const RecordedRequest& seen = server.requests()[0];
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.path, "/hello");
  // The query arrives exactly as written in the address: %20 is neither decoded to a blank nor
  // escaped again to %2520.
  EXPECT_EQ(seen.query, "a=1&b=x%20y");
  EXPECT_EQ(seen.header("User-Agent"), kDefaultUserAgent);
  EXPECT_EQ(seen.header("accept"), "text/plain");
  EXPECT_EQ(seen.header("X-Api-Key"), "k1");
}

TEST_F(HttpClientTest, UserAgentCanBeChanged) {
  server.reply("/", 200, "");
  client.setUserAgent("brenmoor/9.9 (test)");
  runTask(client.get(server.url("/")));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("User-Agent"), "brenmoor/9.9 (test)");
}

TEST_F(HttpClientTest, HttpStatusesAreTransportSuccesses) {
  server.reply("/204", 204, "");
  server.reply("/500", 500, "broken");
  server.reply("/503", 503, "later");
  // ok() tells whether an answer came through, isSuccess() whether its status was a good one. A
  // 404 therefore gives ok() true, failure none and isSuccess() false, and callers that need the
  // content must ask isSuccess(). No reply is set for /missing, which the server answers with 404.
  struct Case {
    const char* path;
    int status;
    bool success;
    const char* body;
  } cases[] = {{"/204", 204, true, ""},
               {"/missing", 404, false, ""},
               {"/500", 500, false, "broken"},
               {"/503", 503, false, "later"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Response r = runTask(client.get(server.url(c.path)));
    EXPECT_TRUE(r.ok()) << r.errorText;
    EXPECT_EQ(r.failure, Failure::none);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.isSuccess(), c.success);
    EXPECT_EQ(r.body, c.body);
  }
}

TEST_F(HttpClientTest, HeadGivesLengthWithoutBody) {
  server.reply("/regions/NE_SEC.zip", 200, patterned(12345));
  Response r = runTask(client.head(server.url("/regions/NE_SEC.zip")));
  ASSERT_TRUE(r.ok()) << r.errorText;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "");
  // The header states the length a GET would send, although no body follows a HEAD. The client
  // must not wait for those 12345 bytes, or the request would run into its time limit.
  EXPECT_EQ(r.contentLength(), 12345u);
  // The download flow: HEAD for the length, then GET of the same address on the same client.
  Response got = runTask(client.get(server.url("/regions/NE_SEC.zip")));
  ASSERT_TRUE(got.isSuccess()) << got.errorText;
  EXPECT_EQ(got.body, patterned(12345));
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[0].method, "HEAD");
  EXPECT_EQ(server.requests()[1].method, "GET");
}

TEST(ContentLength, ReadsOnlyADecimalInteger) {
  struct Case {
    const char* text;
    // nullopt means that the length is not known, which differs from a known length of 0. Blanks
    // around the number are accepted, but a sign, a hex prefix or a trailing letter voids the
    // whole value. The last row is above 18446744073709551615, the largest 64-bit value, and must
    // not wrap round.
    std::optional<std::uint64_t> expected;
  } cases[] = {{"0", 0u},
               {"123", 123u},
               {" 42 ", 42u},
               {"", std::nullopt},
               {"-1", std::nullopt},
               {"0x10", std::nullopt},
               {"12a", std::nullopt},
               {"99999999999999999999", std::nullopt}};
  for (const auto& c : cases) {
    Response r;
    r.headers = {{"content-length", c.text}};
    EXPECT_EQ(r.contentLength(), c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(Response{}.contentLength(), std::nullopt);
}

TEST(FormEncoding, EscapesLikeAnHtmlForm) {
  struct Case {
    // std::string rather than const char*, because one case holds a zero byte: it is built with
    // the explicit length 5, where the plain constructor would stop after "nul".
    std::string in;
    std::string out;
  } cases[] = {
      {"View+NOTAMs", "View%2BNOTAMs"},
      {"two words  here", "two+words++here"},
      {"Zürich", "Z%C3%BCrich"},
      {"東京", "%E6%9D%B1%E4%BA%AC"},
      {"AZaz09*-._", "AZaz09*-._"},
      {"~!'()", "%7E%21%27%28%29"},
      {"a&b=c%d/e?f#g", "a%26b%3Dc%25d%2Fe%3Ff%23g"},
      {"line\r\nbreak\t", "line%0D%0Abreak%09"},
      {std::string("nul\0x", 5), "nul%00x"},
      {"\xFF\x80", "%FF%80"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Names and values go through the same escaping. A blank becomes '+', so a real plus sign has
    // to become %2B to stay distinct. Other characters are escaped byte by byte, so ü gives its
    // two UTF-8 bytes C3 BC, and bytes that are not valid UTF-8 pass through the same way.
    EXPECT_EQ(encodeForm({{"k", c.in}}), "k=" + c.out) << c.in;
    EXPECT_EQ(encodeForm({{c.in, "v"}}), c.out + "=v") << c.in;
  }
  EXPECT_EQ(encodeForm({}), "");
  // Fields are neither sorted nor merged: b appears twice, around a. A pair with empty name and
  // value still leaves its '='.
  EXPECT_EQ(encodeForm({{"b", "2"}, {"a", "1"}, {"b", "3"}, {"", ""}}), "b=2&a=1&b=3&=");
}

TEST(PercentEncoding, ComponentAndWholeAddress) {
  struct Case {
    std::string in;
    std::string component;
    std::string address;
  } cases[] = {
      {"abc-._~XYZ09", "abc-._~XYZ09", "abc-._~XYZ09"},
      {"Main St 5", "Main%20St%205", "Main%20St%205"},
      {"Zürich", "Z%C3%BCrich", "Z%C3%BCrich"},
      {"a&b=c", "a%26b%3Dc", "a&b=c"},
      {"x+y#z?", "x%2By%23z%3F", "x+y#z?"},
      {"/p:q@r", "%2Fp%3Aq%40r", "/p:q@r"},
      {"<\"|\\^`{}>", "%3C%22%7C%5C%5E%60%7B%7D%3E", "%3C%22%7C%5C%5E%60%7B%7D%3E"},
      {"100%", "100%25", "100%"},
  };
  for (const auto& c : cases) {
    // The component form is for one value placed inside an address, so it escapes separators such
    // as & = / ? and #. The address form is for a whole address and leaves them in place, along
    // with '%', so escapes already present are not escaped twice: "100%" gives "100%25" in the
    // first and stays as it is in the second. Both write a blank as %20, not '+'.
    EXPECT_EQ(percentEncodeComponent(c.in), c.component) << c.in;
    EXPECT_EQ(percentEncodeAddress(c.in), c.address) << c.in;
  }
  EXPECT_EQ(percentEncodeAddress("https://h.example/search?format=jsonv2&q=Bahnhofstraße 1"),
            "https://h.example/search?format=jsonv2&q=Bahnhofstra%C3%9Fe%201");
}

TEST_F(HttpClientTest, FormPostKeepsOrderAndBytes) {
  server.reply("/site/lmfs.php", 200, "{\"ok\":true}", {{"Content-Type", "application/json"}});
  FormFields fields = {{"webUserName", "pilot@example.com"},
                       {"operation", "View+NOTAMs"},
                       {"city", "Zürich"},
                       {"dest", "東京"},
                       {"remarks", "two  blanks & an = sign"},
                       {"empty", ""},
                       {"city", "again"}};
  Response r = runTask(client.postForm(server.url("/site/lmfs.php"), fields));
  ASSERT_TRUE(r.isSuccess()) << r.errorText;
  EXPECT_EQ(r.body, "{\"ok\":true}");

  ASSERT_EQ(server.requests().size(), 1u);
  const RecordedRequest& seen = server.requests()[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.header("Content-Type"), kFormContentType);
  EXPECT_EQ(seen.header("Cookie"), "");
  // The exact text pins what decoding alone would hide: which bytes are escaped, that the empty
  // field keeps its '=', and that the second city stays last instead of replacing the first.
  EXPECT_EQ(seen.body,
            "webUserName=pilot%40example.com&operation=View%2BNOTAMs&city=Z%C3%BCrich&dest=%E6%9D%B1%E4%BA%AC"
            "&remarks=two++blanks+%26+an+%3D+sign&empty=&city=again");
  // Decoded independently on the server side: the same names and value bytes, in the same order.
  EXPECT_EQ(platform::http::testing::decodeFormBody(seen.body), fields);
}

TEST_F(HttpClientTest, JsonPostSendsBodyAndContentType) {
  // The answer is built from the request body, so the echo shows that the body had arrived whole
  // when the handler ran.
  server.route("/elevation", [](const RecordedRequest& req) {
    return Reply{200, {{"Content-Type", "application/json"}}, "{\"echo\":" + req.body + "}"};
  });
  std::string json = R"({"locations":[{"latitude":47.5,"longitude":8.55}],"name":"Zürich"})";
  Response r = runTask(client.post(server.url("/elevation"), json, kJsonContentType));
  ASSERT_TRUE(r.isSuccess()) << r.errorText;
  EXPECT_EQ(r.body, "{\"echo\":" + json + "}");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body, json);
  EXPECT_EQ(server.requests()[0].header("content-type"), kJsonContentType);
  // The length counts bytes, not characters: the ü in the name counts as two.
  EXPECT_EQ(server.requests()[0].header("content-length"), std::to_string(json.size()));
}

TEST_F(HttpClientTest, ServerThatNeverAnswersTimesOut) {
  server.neverAnswer("/hang");
  RequestOptions options;
  options.timeout = 300ms;
  auto started = std::chrono::steady_clock::now();
  // The 5 s is the test's own limit on the wait, far above the request's 300 ms, so a client that
  // ignores its timeout fails here instead of hanging the run.
  Response r = runTask(client.get(server.url("/hang"), options), 5s);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.failure, Failure::timeout);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.errorText.empty());
  // The bound is a little under 300 ms to leave room for timer rounding; it still rules out a
  // request that fails at once.
  EXPECT_GE(took, 250ms);
  // A single recorded request shows that a timeout is not followed by a silent retry.
  EXPECT_EQ(server.requestsTo("/hang").size(), 1u);
}

TEST(HttpClientTimeout, ClientDefaultAppliesAndOverrideWins) {
  TestServer server;
  server.neverAnswer("/hang");
  server.slow("/slow", "abcdef", 1, 100ms);
  ClientConfig config;
  config.timeout = 200ms;
  HttpClient client(config);
  EXPECT_EQ(client.timeout(), 200ms);

  Response hung = runTask(client.get(server.url("/hang")), 5s);
  EXPECT_EQ(hung.failure, Failure::timeout);

  // The whole slow answer takes about 600 ms: over the client's limit, under the override.
  Response cut = runTask(client.get(server.url("/slow")), 5s);
  // The gaps between pieces are only 100 ms, under the 200 ms limit, so this failure shows that a
  // plain get measures its limit over the whole answer. The streamed get in the next test measures
  // it between pieces instead.
  EXPECT_EQ(cut.failure, Failure::timeout);
  RequestOptions longer;
  longer.timeout = 5s;
  Response whole = runTask(client.get(server.url("/slow"), longer), 10s);
  EXPECT_TRUE(whole.isSuccess()) << whole.errorText;
  EXPECT_EQ(whole.body, "abcdef");
}

TEST_F(HttpClientTest, StreamedTimeoutIsAnIdleLimit) {
  // Six pieces 150 ms apart take longer than the 400 ms limit in all, but no gap reaches it.
  server.slow("/drip", "abcdef", 1, 150ms);
  RequestOptions options;
  options.timeout = 400ms;
  std::string got;
  Response r = runTask(client.getStream(
                           server.url("/drip"),
                           [&](std::string_view chunk, const Progress&) {
                             got.append(chunk);
                             return true;
                           },
                           options),
                       10s);
  EXPECT_TRUE(r.isSuccess()) << r.errorText;
  EXPECT_EQ(got, "abcdef");

  server.neverAnswer("/hang");
  Response hung = runTask(client.getStream(
                              server.url("/hang"), [](std::string_view, const Progress&) { return true; }, options),
                          5s);
  // Silence before the first byte counts as idle time too, so a streamed request to a dead server
  // still ends.
  EXPECT_EQ(hung.failure, Failure::timeout);
}

TEST_F(HttpClientTest, StreamToFileReportsProgressAndWritesEveryByte) {
  TempDir dir;
  std::string body = patterned(40000);
  server.slow("/file.zip", body, 5000, 10ms);
  std::vector<Progress> seen;
  Response r = runTask(
      client.getToFile(server.url("/file.zip"), dir.file("file.zip"), [&](const Progress& p) { seen.push_back(p); }));
  ASSERT_TRUE(r.isSuccess()) << r.errorText;
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.bytesReceived, body.size());
  EXPECT_EQ(readFile(dir.file("file.zip")), body);
  // The server sends 40000 / 5000 = 8 pieces, but the network may join or split them on the way,
  // so only a lower bound on the number of reports is certain.
  ASSERT_GE(seen.size(), 2u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].total, body.size());
    if (i) {
      // Received counts are running totals and strictly grow, so no report is repeated or comes
      // without new bytes.
      EXPECT_GT(seen[i].received, seen[i - 1].received);
    }
  }
  EXPECT_EQ(seen.back().received, body.size());
}

TEST_F(HttpClientTest, StreamToFileTruncatesAndStoresAnyStatus) {
  TempDir dir;
  std::string path = dir.file("x.zip");
  {
    std::ofstream old(path, std::ios::binary);
    // The old content is longer than the 8-byte answer, so a file that was overwritten but not
    // truncated would keep a visible tail.
    old << patterned(5000);
  }
  server.reply("/gone", 404, "not here");
  Response r = runTask(client.getToFile(server.url("/gone"), path));
  EXPECT_TRUE(r.ok()) << r.errorText;
  EXPECT_EQ(r.status, 404);
  // The body of an error answer lands in the file like any other. Callers must check the status
  // before they use the file as the download they asked for.
  EXPECT_EQ(readFile(path), "not here");
}

TEST_F(HttpClientTest, ChunkedAnswerHasNoTotal) {
  std::string body = patterned(3000);
  server.slow("/chunked", body, 1000, 10ms, /*withLength=*/false);
  std::string got;
  std::vector<Progress> seen;
  Response r = runTask(client.getStream(server.url("/chunked"), [&](std::string_view chunk, const Progress& p) {
    got.append(chunk);
    seen.push_back(p);
    return true;
  }));
  ASSERT_TRUE(r.isSuccess()) << r.errorText;
  EXPECT_EQ(got, body);
  ASSERT_FALSE(seen.empty());
  // Without a Content-Length the total is nullopt in every report, not 0, so code showing progress
  // has to cope with an unknown end. The received count still works.
  for (const auto& p : seen) EXPECT_EQ(p.total, std::nullopt);
  EXPECT_EQ(seen.back().received, body.size());
}

TEST_F(HttpClientTest, CancelStopsAStreamedGetMidway) {
  TempDir dir;
  std::string body = patterned(20 * 1000);
  server.slow("/big.zip", body, 1000, 30ms);
  CancelHandle cancel;
  RequestOptions options;
  // Copies of a handle share one state: the cancel() called on the local handle below reaches the
  // request through this copy.
  options.cancel = cancel;
  std::uint64_t lastReceived = 0;
  auto task = client.getToFile(
      server.url("/big.zip"), dir.file("big.zip"),
      [&](const Progress& p) {
        lastReceived = p.received;
        // The cancel comes from inside the progress callback, while the client is in the middle of
        // handling a chunk. The full answer needs 20 pieces at 30 ms, so plenty is still to come
        // when 3000 bytes are reached.
        if (p.received >= 3000) cancel.cancel();
      },
      options);
  Response r = runTask(task, 5s);
  EXPECT_TRUE(cancel.isCancelled());
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.failure, Failure::cancelled);
  EXPECT_EQ(r.errorText, "Cancelled");
  EXPECT_EQ(r.status, 200);  // the answer had begun
  EXPECT_GE(lastReceived, 3000u);
  EXPECT_LT(lastReceived, body.size());
  // What was written before the cancel stays.
  std::string partial = readFile(dir.file("big.zip"));
  EXPECT_EQ(partial, body.substr(0, partial.size()));
  // The bytes counted in the report that triggered the cancel are in the file as well, so it holds
  // at least 3000 of them, with no gap before them as the prefix comparison shows.
  EXPECT_GE(partial.size(), 3000u);
  EXPECT_LT(partial.size(), body.size());
}

TEST_F(HttpClientTest, ChunkCallbackCanStopTheTransfer) {
  server.slow("/big", patterned(10000), 1000, 20ms);
  int calls = 0;
  Response r =
      runTask(client.getStream(server.url("/big"), [&](std::string_view, const Progress&) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(r.failure, Failure::cancelled);
  EXPECT_EQ(r.errorText, "Cancelled");
}

TEST_F(HttpClientTest, AlreadyCancelledHandleEndsAtOnceAndOneHandleServesMany) {
  server.neverAnswer("/hang");
  CancelHandle cancel;
  RequestOptions options;
  options.cancel = cancel;
  options.timeout = 0ms;  // no limit: only the cancel can end these
  auto a = client.get(server.url("/hang"), options);
  auto b = client.getStream(
      server.url("/hang"), [](std::string_view, const Progress&) { return true; }, options);
  // Requests start when they are made, not when the task is run. Waiting until both have reached
  // the server makes sure the cancel hits transfers in flight.
  runUntil([&] { return server.requestsTo("/hang").size() == 2; }, 5s);
  cancel.cancel();
  EXPECT_EQ(runTask(a, 2s).failure, Failure::cancelled);
  EXPECT_EQ(runTask(b, 2s).failure, Failure::cancelled);

  // A cancelled handle stays cancelled, so any request given it later ends at once. New work needs
  // a new handle.
  Response late = runTask(client.get(server.url("/hang"), options), 2s);
  EXPECT_EQ(late.failure, Failure::cancelled);
}

TEST_F(HttpClientTest, CallbackExceptionFailsTheTask) {
  server.slow("/x", "abc", 1, 10ms);
  auto task = client.getStream(
      server.url("/x"), [](std::string_view, const Progress&) -> bool { throw std::runtime_error("sink broke"); });
  // An exception from the callback comes out of the task itself instead of being turned into a
  // Response with a failure, so whoever waits on the task must be ready for it.
  EXPECT_THROW(runTask(task), std::runtime_error);
}

TEST_F(HttpClientTest, TransportFailuresGiveStatusZero) {
  const std::string refused = platform::http::testing::closedPortUrl() + "/x";
  // Only the first address gets as far as a connection attempt, to a port where nothing listens.
  // The rest are refused for their form: no scheme, a scheme other than HTTP, or no host. That
  // includes file addresses, so the client does not read local files.
  struct Case {
    std::string url;
    Failure failure;
  } cases[] = {
      {refused, Failure::connection},
      {"not an address", Failure::badRequest},
      {"ftp://127.0.0.1/file", Failure::badRequest},
      {"file:///etc/passwd", Failure::badRequest},
      {"http://", Failure::badRequest},
      {"", Failure::badRequest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Response r = runTask(client.get(c.url), 10s);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.failure, c.failure) << r.errorText;
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.errorText.empty());
    EXPECT_TRUE(r.headers.empty());
  }
  Response posted = runTask(client.postForm(refused, {{"a", "b"}}));
  EXPECT_EQ(posted.failure, Failure::connection);
}

TEST_F(HttpClientTest, HeaderThatWouldSplitTheRequestIsRefused) {
  server.reply("/", 200, "");
  // A line break in the value would end the header and turn "Injected: yes" into a header of its
  // own. Blanks, colons and empty text are not allowed in a header name.
  for (const auto& header : std::vector<std::pair<std::string, std::string>>{
           {"X-Evil", "a\r\nInjected: yes"}, {"Bad Name", "v"}, {"", "v"}, {"X:Colon", "v"}}) {
    RequestOptions options;
    options.headers = {header};
    Response r = runTask(client.get(server.url("/"), options));
    EXPECT_EQ(r.failure, Failure::badRequest) << header.first;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, UnwritableFileIsAFileFailure) {
  server.reply("/f", 200, "data");
  // The parent folder is missing and is not created. The file is opened before the request goes
  // out, which is why the server sees nothing.
  Response r = runTask(client.getToFile(server.url("/f"), "/nonexistent-folder/sub/f.zip"));
  EXPECT_EQ(r.failure, Failure::file);
  EXPECT_FALSE(r.errorText.empty());
  EXPECT_TRUE(server.requests().empty());  // nothing fetched for a file that cannot be written
}

TEST(HttpClientLifetime, DestroyingTheClientCancelsWhatIsInFlight) {
  TestServer server;
  server.neverAnswer("/hang");
  auto client = std::make_unique<HttpClient>();
  RequestOptions options;
  // With no time limit, only the destruction of the client can end this request.
  options.timeout = 0ms;
  auto task = client->get(server.url("/hang"), options);
  ASSERT_TRUE(runUntil([&] { return !server.requests().empty(); }, 5s));
  // The task outlives its client: it must still finish, as cancelled, when it is run after the
  // client is gone.
  client.reset();
  Response r = runTask(task, 2s);
  EXPECT_EQ(r.failure, Failure::cancelled);
}

TEST(HttpClientConnections, CapPerHostQueuesFurtherRequests) {
  TestServer server;
  server.neverAnswer("/hang");
  server.reply("/quick", 200, "q");
  RequestOptions hangFor;
  hangFor.timeout = 700ms;

  for (int cap : {1, 4}) {
    SCOPED_TRACE(cap);
    // Both rounds use the same server. Without this, the wait for the hanging request in the
    // second round would be met by the records of the first.
    server.clearRequests();
    ClientConfig config;
    config.maxConnectionsPerHost = cap;
    HttpClient client(config);
    auto hung = client.get(server.url("/hang"), hangFor);
    // The hanging request must hold its connection before the quick one is made, or the quick one
    // could go first and the cap of 1 would show nothing.
    ASSERT_TRUE(runUntil([&] { return !server.requests().empty(); }, 5s));
    auto quick = client.get(server.url("/quick"));
    runTask(quick, 5s);
    // With one connection the quick request waits until the hung one has given up.
    EXPECT_EQ(hung.done(), cap == 1);
    // With a cap of 4 the hanging request is still open at this point and runs on to its 700 ms
    // limit; with a cap of 1 it has already ended, and the finished task still gives its result.
    EXPECT_EQ(runTask(hung, 5s).failure, Failure::timeout);
  }
}

}  // namespace

#pragma once
// The base address of an outside service, checked before anything is sent to it.
//
// The address is parsed with GLib's URI parser and the same flags the HTTP client's requests are
// parsed with, so the host that is checked is the host that is reached. An address is refused when
// it does not parse, names a scheme other than http or https, has no host, carries user info (the
// part before "@", which hides the real host behind what looks like one: "http://127.0.0.1:1@far.example"
// reaches far.example), or has a query or fragment (a request path appended to them would not be
// a path). Plain http is accepted for a service that sends the user's data (typed text, an account,
// a key, a flight plan, a position) only when the host is this computer's loopback.
//
// Safe to call from any thread.

#include <string>
#include <string_view>

namespace platform::http {

enum class Carries {
  publicData,     // nothing of the user's: plain http to any host is the user's choice
  userData,       // the user's data: https, or plain http to a loopback host only
  installedData,  // what the answers hold is installed as the program's own data: the same rule
};

struct CheckedAddress {
  // The base address to append request paths ("/search?...") to, without a trailing "/"; empty
  // when the address was empty or refused.
  std::string url;
  std::string scheme;  // "http" or "https"
  std::string host;    // as reached; an IPv6 literal without its brackets
  int port = 0;        // as reached: the scheme's default when none is given
  // Why the address was refused; empty when it is usable or was empty. It never repeats the
  // address, which may hold a password.
  std::string problem;

  bool usable() const { return !url.empty(); }
};

// Checks an absolute address ("https://host[:port][/path]"). An empty text gives an empty result
// without a problem: the service is not set.
CheckedAddress checkServiceAddress(std::string_view address, Carries carries);

// Why a redirect from the request address `from` to `to` must not be followed; empty when it may.
// The target is held to the rules the first address met, whatever service it was for: an http or
// https address with a host and no user info, and, when the first address was https or plain http
// to a loopback host (as every service that sends the user's data or installs what it gets must
// be), https or plain http to a loopback host too. A redirect thus never takes a request out of
// encryption, nor off this computer in the clear. Its path and query are the server's to choose.
std::string redirectProblem(std::string_view from, std::string_view to);

// "localhost" (in any case), 127.0.0.0/8 and ::1.
bool isLoopbackHost(std::string_view host);

}  // namespace platform::http

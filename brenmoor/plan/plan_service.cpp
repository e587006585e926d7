/*
 * Turns two uncertain inputs into something a caller can use directly: a service's configured
 * address becomes a base address or a message to show, and a reply's bytes become UTF-8 text or
 * nothing. Both entry points are stateless and report failure through the value they return. The
 * charset helpers above them read the content-type, and their result selects which decoding path
 * the body takes.
 */
#include "brenmoor/plan/plan_service.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <exception>

#include "platform/log/log.h"
#include "platform/text/utf8.h"

namespace brenmoor {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
  // from 0x80 up would be where char is signed.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The charset parameter of a content-type value, in lower case; "" when none.
std::string charsetOf(std::string_view contentType) {
  std::size_t at = contentType.find(';');
  // Each pass handles the parameter after one semicolon, so the media type itself is never
  // examined. For text/html; charset="UTF-8" the quotes are stripped and utf-8 is returned. The
  // first charset parameter wins.
  while (at != std::string_view::npos) {
    const auto next = contentType.find(';', at + 1);
    auto param = trim(contentType.substr(at + 1, next == std::string_view::npos ? std::string_view::npos
                                                                                 : next - at - 1));
    const auto equals = param.find('=');
    if (equals != std::string_view::npos && lower(trim(param.substr(0, equals))) == "charset") {
      auto value = trim(param.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return lower(value);
    }
    at = next;
  }
  return {};
}

}  // namespace

CheckedServiceBase checkedServiceBase(const AppSettings& settings, Service service, std::string_view notSet,
                                      std::string_view refused) {
  platform::http::CheckedAddress address;
  try {
    address = settings.getServiceAddress(service);
  } catch (const std::exception& e) {
    platform::log::debug(std::string("service address not read: ") + e.what());  // settings not loaded: no server
  }
  // A read that threw leaves the address default-constructed and goes through these same tests.
  if (address.usable()) return {address.url, ""};
  if (address.problem.empty()) return {"", std::string(notSet)};
  return {"", std::string(refused) + address.problem};
}

std::optional<std::string> decodeReplyBody(const std::string& body, const std::string& contentType) {
  const auto charset = charsetOf(contentType);
  if (charset.empty() || charset == "iso-8859-1" || charset == "latin1" || charset == "l1" ||
      charset == "iso_8859-1" || charset == "latin-1") {
    return platform::text::latin1ToUtf8(body);
  }
  if (charset == "utf-8" || charset == "utf8") {
    if (!platform::text::isValidUtf8(body)) return std::nullopt;
    return body;
  }
  if (charset == "us-ascii" || charset == "ascii") {
    if (std::any_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      return std::nullopt;
    }
    return body;
  }
  GIConv converter = g_iconv_open("UTF-8", charset.c_str());
  // iconv signals failure with -1 cast to the handle type, not with null.
  if (converter == reinterpret_cast<GIConv>(-1)) return platform::text::latin1ToUtf8(body);  // unknown charset
  gsize read = 0;
  gsize written = 0;
  gchar* converted =
      g_convert_with_iconv(body.data(), static_cast<gssize>(body.size()), converter, &read, &written, nullptr);
  g_iconv_close(converter);
  if (!converted) return std::nullopt;
  // Because a byte count is requested, GLib accepts a truncated last character and merely stops
  // before it, so the count must be compared.
  if (read != body.size()) {  // a partial sequence at the end
    g_free(converted);
    return std::nullopt;
  }
  // The explicit length keeps any zero bytes within the text.
  std::string text(converted, written);
  g_free(converted);
  if (!platform::text::isValidUtf8(text)) return std::nullopt;
  return text;
}

}  // namespace brenmoor

/*
 * Turns a framed byte run into a typed message in a fixed order: remove escapes, verify the check
 * value, pick the class by id, then let it parse its payload. The check value is computed over
 * unescaped bytes, so it cannot be tested earlier. Failure at any step gives null, so a caller
 * gets either a fully parsed message or nothing.
 */
#include "brenmoor/receive/gdl90/message_factory.h"

#include "brenmoor/receive/gdl90/ahrs_message.h"
#include "brenmoor/receive/gdl90/crc.h"
#include "brenmoor/receive/gdl90/own_ship_message.h"
#include "brenmoor/receive/gdl90/traffic_report_message.h"
#include "brenmoor/receive/gdl90/uplink_message.h"

namespace brenmoor {

void MessageFactory::unescape(gdl90::Bytes frame, std::vector<std::uint8_t>& out) {
  out.clear();
  out.reserve(frame.size());
  for (std::size_t i = 0; i < frame.size(); ++i) {
    std::uint8_t b = frame[i];
    if (b == kEscape) {
      // The index moves past the escaped byte here, so 7D 5D yields one 7D that is not taken as
      // another escape.
      if (++i == frame.size()) break;
      b = frame[i] ^ kEscapeXor;
    }
    out.push_back(b);
  }
}

namespace {

bool checkValueRight(const std::vector<std::uint8_t>& u) {
  if (u.size() < 2) return false;
  const std::size_t n = u.size() - 2;
  // The low byte comes first: 34 12 at the end is read as 0x1234.
  const auto received = static_cast<std::uint16_t>(u[n + 1] << 8 | u[n]);
  return Crc::checkCrc(u, n, received);
}

std::unique_ptr<Message> makeMessage(int id, platform::DateTime time) {
  switch (id) {
    case Message::kUplinkId:
      return std::make_unique<UplinkMessage>(time);
    case Message::kOwnShipId:
      return std::make_unique<OwnShipMessage>(time);
    case Message::kOwnShipGeometricAltitudeId:
      return std::make_unique<OwnShipGeometricAltitudeMessage>(time);
    case Message::kTrafficReportId:
      return std::make_unique<TrafficReportMessage>(time);
    case Message::kAhrsId:
      return std::make_unique<AhrsMessage>(time);
    default:
      return nullptr;
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> MessageFactory::_process(gdl90::Bytes frame) {
  std::vector<std::uint8_t> u;
  unescape(frame, u);
  if (!checkValueRight(u)) return std::nullopt;
  // The caller gets its own vector, unlike the buffer in buildMessage, which the next call on the
  // same thread overwrites.
  return u;
}

std::unique_ptr<Message> MessageFactory::buildMessage(gdl90::Bytes frame, std::int64_t receivedMs) {
  if (frame.size() < kMinFrameLength) return nullptr;
  // One buffer per thread, reused: frames arrive by the thousand and most are short.
  thread_local std::vector<std::uint8_t> u;
  unescape(frame, u);
  // Two bytes after escapes are only a check value: there is no id to read.
  if (u.size() < kMinFrameLength || !checkValueRight(u)) return nullptr;
  auto message = makeMessage(u[0], platform::DateTime::fromMsUtc(receivedMs));
  if (!message) return nullptr;
  // Three bytes go: the id and the check value. This is a view into the reused buffer, so parse
  // must copy what it keeps.
  const gdl90::Bytes payload = gdl90::Bytes(u).subspan(1, u.size() - 3);
  if (!message->parse(payload)) return nullptr;
  return message;
}

}  // namespace brenmoor

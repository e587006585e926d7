/*
 * Checks one NMEA sentence and turns it into an own-ship fix. buildMessage verifies the start and
 * check value before looking at the type, then parses the matching record. GGA and RMC records
 * with a fix are stored and combined with the last one of the other kind, so results depend on
 * sentences seen earlier; RTM stands alone.
 */
#include "brenmoor/receive/nmea/nmea_message_factory.h"

#include <string_view>

namespace brenmoor {

namespace {

int hexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Gives the size when the byte is absent, so the caller's remaining length is then 0.
std::size_t findByte(gdl90::Bytes b, std::uint8_t value) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (b[i] == value) return i;
  }
  return b.size();
}

}  // namespace

std::uint8_t NmeaMessageFactory::checkSum(gdl90::Bytes sentence) {
  std::uint8_t sum = 0;
  for (std::size_t i = 1; i < sentence.size() && sentence[i] != '*'; ++i) sum ^= sentence[i];
  return sum;
}

std::optional<NmeaOwnShipMessage> NmeaMessageFactory::buildMessage(gdl90::Bytes sentence, std::int64_t nowMs,
                                                                   double speedToMps) {
  if (sentence.size() < kMinLength || sentence[0] != '$' || sentence[1] != 'G') return std::nullopt;
  const std::size_t star = findByte(sentence, '*');
  if (sentence.size() - star < 3) return std::nullopt;  // also when there is no "*"
  const int high = hexValue(sentence[star + 1]);
  const int low = hexValue(sentence[star + 2]);
  // The digits "4" and "7" combine to 4 * 16 + 7 = 71, or 0x47.
  if (high < 0 || low < 0 || (high << 4 | low) != checkSum(sentence)) return std::nullopt;

  const std::string_view text(reinterpret_cast<const char*>(sentence.data()), sentence.size());
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos || comma < kTypeOffset) return std::nullopt;
  // In "$GNRMC," the comma is at 6, so the type is the three characters from offset 3.
  const std::string_view type = text.substr(kTypeOffset, comma - kTypeOffset);
  const auto time = platform::DateTime::fromMsLocal(nowMs);

  if (type == NmeaMessage::kRmc) {
    RMCMessage rmc(time);
    rmc.parse(text);
    // The fix is checked before storing, so a sentence without one leaves the last good RMC in
    // place for merging.
    if (!rmc.hasFix()) return std::nullopt;
    lastRmc_ = rmc;
    return NmeaOwnShipMessage::fromGgaRmc(lastGga_ ? &*lastGga_ : nullptr, &*lastRmc_);
  }
  if (type == NmeaMessage::kGga) {
    GGAMessage gga(time);
    gga.parse(text);
    if (!gga.hasFix()) return std::nullopt;
    lastGga_ = gga;
    return NmeaOwnShipMessage::fromGgaRmc(&*lastGga_, lastRmc_ ? &*lastRmc_ : nullptr);
  }
  if (type == NmeaMessage::kRtm) {
    RTMMessage rtm(time);
    rtm.parse(text, speedToMps);
    if (!rtm.hasFix()) return std::nullopt;
    return NmeaOwnShipMessage::fromRtm(rtm);
  }
  return std::nullopt;
}

}  // namespace brenmoor

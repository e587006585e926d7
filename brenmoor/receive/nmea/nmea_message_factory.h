#pragma once
// From one NMEA sentence (as cut by NmeaBuffer) to an own-ship fix.
//
// Check value: the XOR of every byte after "$" up to, not including, the first "*"; the two
// characters after the "*" give it in hexadecimal (either case).
//
// The factory keeps the newest GGA and the newest RMC that carried a fix for as long as it lives (the
// receiver keeps one for the whole run), so each accepted GGA or RMC yields a fix merged with the
// other.

#include <cstdint>
#include <optional>

#include "brenmoor/receive/gdl90/bytes.h"
#include "brenmoor/receive/nmea/nmea_own_ship_message.h"

namespace brenmoor {

class NmeaMessageFactory {
 public:
  static constexpr std::size_t kMinLength = 6;
  static constexpr std::size_t kTypeOffset = 3;  // after "$" and the two talker letters

  // The fix of the sentence, or nullopt: a sentence shorter than 6 bytes, not starting with "$G",
  // with a wrong or missing check value, of a type other than GGA, RMC and RTM, or that reports no
  // fix (RMC status other than "A", GGA fix quality 0, no readable coordinate) gives nullopt and is
  // not kept for merging. `nowMs` (milliseconds since the epoch) is the record's time; `speedToMps`
  // converts an RTM speed from the user's speed unit.
  std::optional<NmeaOwnShipMessage> buildMessage(gdl90::Bytes sentence, std::int64_t nowMs, double speedToMps);

  static std::uint8_t checkSum(gdl90::Bytes sentence);

  const std::optional<GGAMessage>& lastGga() const { return lastGga_; }
  const std::optional<RMCMessage>& lastRmc() const { return lastRmc_; }

 private:
  std::optional<GGAMessage> lastGga_;
  std::optional<RMCMessage> lastRmc_;
};

}  // namespace brenmoor

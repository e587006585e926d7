// Fuzz harness: NMEA text from the network through the buffer and the sentence factory.
#include <algorithm>
#include <cstdint>

#include "brenmoor/receive/nmea/nmea_buffer.h"
#include "brenmoor/receive/nmea/nmea_message_factory.h"
#include "fuzz/driver/fuzz_harness.h"

// Gives the same bytes to the factory whole, then in pieces through the buffer, whose sentences go
// to that same factory.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const brenmoor::gdl90::Bytes input(data, size);
  brenmoor::NmeaMessageFactory factory;
  (void)factory.buildMessage(input, 0, 0.514446);
  (void)brenmoor::NmeaMessageFactory::checkSum(input);

  brenmoor::NmeaBuffer buffer;
  std::size_t at = 0;
  // Goes up by one per sentence; a real clock would make replays differ.
  std::int64_t now = 0;
  while (at < size) {
    // Sizes come from the input, so a case repeats: 'A' (65) gives 1 + 65 % 61 = 5 bytes, or what
    // is left if less. The 1 keeps the loop moving.
    const std::size_t n = std::min<std::size_t>(size - at, 1 + data[at] % 61);
    buffer.put(input.subspan(at, n));
    at += n;
    while (auto s = buffer.get()) (void)factory.buildMessage(*s, ++now, 0.44704);
  }
  return 0;
}

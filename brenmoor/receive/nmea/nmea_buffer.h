#pragma once
// NMEA 0183 sentences from the receiver's byte stream: a sentence runs from "$" through the line feed.
// Same bounds as the GDL 90 buffer (see ReceiveBuffer).

#include <cstdint>
#include <optional>

#include "brenmoor/receive/gdl90/gdl90_buffer.h"

namespace brenmoor {

class NmeaBuffer : public ReceiveBuffer {
 public:
  static constexpr std::uint8_t kStart = '$';
  static constexpr std::uint8_t kLineFeed = '\n';

  // The next complete sentence, from its "$" through its line feed, or nullopt (the buffer is then
  // unchanged). The sentence starts at the last "$" before the line feed, so repeated "$" and stray
  // "$" bytes (binary GDL 90 data shares this stream) do not swallow the sentence that follows them.
  // Everything up to the line feed is removed. The view is valid until the next put, get or clear.
  std::optional<gdl90::Bytes> get();
};

}  // namespace brenmoor

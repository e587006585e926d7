#pragma once
// From one GDL 90 frame (as cut by Gdl90Buffer: flags removed, escapes still in) to a parsed message.
//
// Escapes: inside a frame 0x7D is dropped and the byte after it is XORed with 0x20 (7D 5E stands for
// 7E, 7D 5D for 7D). Unescaped, a frame is: id (1 byte), payload, check value (2 bytes, low byte
// first) computed over id and payload (see Crc).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "brenmoor/receive/gdl90/message.h"

namespace brenmoor {

class MessageFactory {
 public:
  static constexpr std::uint8_t kEscape = 0x7D;
  static constexpr std::uint8_t kEscapeXor = 0x20;
  static constexpr std::size_t kMinFrameLength = 3;  // id and two check bytes

  // The parsed message of the frame, or null: a frame shorter than 3 bytes (before or after escapes
  // are removed), a wrong check value, an id of no kind listed in Message, and a payload shorter than
  // its kind reads all give null. `receivedMs` (milliseconds since the epoch) becomes the time.
  static std::unique_ptr<Message> buildMessage(gdl90::Bytes frame, std::int64_t receivedMs);

  // The unescaped frame (id, payload, two check bytes) when its check value is right, else nullopt.
  // A 0x7D that is the frame's last byte is dropped.
  static std::optional<std::vector<std::uint8_t>> _process(gdl90::Bytes frame);

  // Removes the escapes into `out` (cleared first).
  static void unescape(gdl90::Bytes frame, std::vector<std::uint8_t>& out);
};

}  // namespace brenmoor

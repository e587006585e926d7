#pragma once
// The receiver's byte buffers. Datagram bytes are appended as they come; frames (GDL 90) or sentences
// (NMEA) are cut from the front. A buffer that never yields anything is bounded: once it holds more
// than kMaxHeldBytes, the next datagram empties it and is itself dropped.
//
// Main thread only (the datagram handler's loop).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "brenmoor/receive/gdl90/bytes.h"

namespace brenmoor {

class ReceiveBuffer {
 public:
  static constexpr std::size_t kMaxHeldBytes = 65536;

  // Appends all of `bytes` while the buffer holds at most kMaxHeldBytes; when it holds more, empties
  // it instead and drops `bytes`. Returns false when the bytes were dropped.
  bool put(gdl90::Bytes bytes);

  // Bytes held and not yet cut.
  std::size_t size() const { return bytes_.size() - head_; }
  bool empty() const { return size() == 0; }
  void clear();

 protected:
  gdl90::Bytes held() const { return gdl90::Bytes(bytes_).subspan(head_); }
  // Removes the first n held bytes. The bytes stay in storage until the next put, so a view into
  // them returned by get() stays valid until then.
  void consume(std::size_t n) { head_ += n; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t head_ = 0;
};

// GDL 90 framing: a frame lies between two 0x7E flags. A closing flag also opens the next frame, so
// 7E A 7E B 7E yields A and then B; runs of flags yield no empty frames.
class Gdl90Buffer : public ReceiveBuffer {
 public:
  static constexpr std::uint8_t kFlag = 0x7E;

  // The next complete frame, flags removed and escapes still in, or nullopt (the buffer is then
  // unchanged). Bytes before the frame's opening flag are discarded with it. The view is valid until
  // the next put, get or clear on this buffer.
  std::optional<gdl90::Bytes> get();
};

}  // namespace brenmoor

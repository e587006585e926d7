/*
 * Unpacks one ground-station uplink: a flag byte decides whether the position and application data
 * are read at all.
 */
#include "brenmoor/receive/gdl90/uplink_message.h"

namespace brenmoor {

bool UplinkMessage::parse(gdl90::Bytes p) {
  if (p.size() < kMinLength) return false;
  applicationDataValid = (p[kFlagsOffset] & kApplicationDataValid) != 0;
  applicationData.clear();
  // Without the valid flag the message still counts as parsed; the station position stays as it
  // was and the data is empty.
  if (!applicationDataValid) return true;
  if (p.size() < kApplicationDataOffset) return false;

  const std::size_t h = kHeaderOffset;
  const std::uint32_t latitude =
      (static_cast<std::uint32_t>(p[h]) << 15) | (static_cast<std::uint32_t>(p[h + 1]) << 7) | (p[h + 2] >> 1);
  const std::uint32_t longitude = (static_cast<std::uint32_t>(p[h + 2] & 0x01) << 23) |
                                  (static_cast<std::uint32_t>(p[h + 3]) << 15) |
                                  (static_cast<std::uint32_t>(p[h + 4]) << 7) | (p[h + 5] >> 1);
  groundStation.latitude = latitude * kLatLonScale;
  constexpr std::uint32_t kTopBit = 1u << 23;
  // With the top bit set, 0xC00000 leaves 0x400000, which is 90 degrees, and 90 - 180 gives -90.
  groundStation.longitude =
      (longitude & kTopBit) ? (longitude & (kTopBit - 1)) * kLatLonScale - 180 : longitude * kLatLonScale;
  applicationData.assign(p.begin() + kApplicationDataOffset, p.end());
  return true;
}

}  // namespace brenmoor

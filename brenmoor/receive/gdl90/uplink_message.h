#pragma once
// The uplink message (id 7): one UAT ground-station uplink carrying FIS-B products.
//
//  offset  bits  content
//   0-2    24    time of reception (not read)
//   3-10   64    UAT uplink header:
//                 3, 4, 5 high 7 bits    ground-station latitude, 23 bits, x 180/2^23 degrees north
//                 5 low bit, 6, 7, 8 high 7 bits
//                                        ground-station longitude, 24 bits; top bit clear:
//                                        x 180/2^23 degrees east; set: lower 23 bits x 180/2^23 - 180
//                 8 low bit              position valid (not read)
//                 9, 0x20                application data valid
//                 9 other bits, 10       UTC coupling, slot, site (not read)
//   11-end       UAT application data (information frames holding FIS-B products)
//
// The message keeps the header's results and the application data; the FIS-B products are decoded
// from them by the uplink's consumer.

#include <cstdint>
#include <vector>

#include "brenmoor/receive/gdl90/message.h"

namespace brenmoor {

class UplinkMessage : public Message {
 public:
  static constexpr std::size_t kHeaderOffset = 3;
  static constexpr std::size_t kFlagsOffset = 9;
  static constexpr std::size_t kApplicationDataOffset = 11;
  static constexpr std::size_t kMinLength = 10;
  static constexpr std::uint8_t kApplicationDataValid = 0x20;
  static constexpr double kLatLonScale = 180.0 / 8388608.0;  // degrees per unit, 180/2^23

  explicit UplinkMessage(platform::DateTime time) : Message(kUplinkId, time) {}
  bool parse(gdl90::Bytes payload) override;

  bool applicationDataValid = false;
  Coordinate groundStation;
  // The application data (payload from offset 11 on); empty when not valid.
  std::vector<std::uint8_t> applicationData;
};

}  // namespace brenmoor

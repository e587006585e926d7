/*
 * Decodes the fields both report kinds share; the single length check at the top covers every
 * fixed offset read below it.
 */
#include "brenmoor/receive/gdl90/message.h"

namespace brenmoor::gdl90 {

std::optional<ReportFields> ReportFields::decode(Bytes p) {
  if (p.size() < kOwnShipLength) return std::nullopt;
  ReportFields f;
  f.address = *readBE24(p, 1);
  // A raw 0x400000 is 4194304 units, which gives 90 degrees.
  f.coordinate.latitude = signExtend(*readBE24(p, 4), 24) * kLatLonScale;
  f.coordinate.longitude = signExtend(*readBE24(p, 7), 24) * kLatLonScale;

  // Bytes 0x0A and 0x09 give 0x0A0, or 160, hence 3000 feet; the low 9 holds the flags.
  const std::uint32_t altitude = (static_cast<std::uint32_t>(p[10]) << 4) | (p[11] >> 4);
  if (altitude != kAltitudeNone) f.altitudeFeet = altitude * kAltitudeStepFeet + kAltitudeOffsetFeet;
  f.airborne = (p[11] & kMiscAirborne) != 0;

  const std::uint32_t horizontal = (static_cast<std::uint32_t>(p[13]) << 4) | (p[14] >> 4);
  if (horizontal != kHorizontalVelocityNone) f.speedMps = horizontal * kKnotsToMps;

  const std::uint32_t vertical = (static_cast<std::uint32_t>(p[14] & 0x0F) << 8) | p[15];
  // A raw 0xFFF extends to -1 and gives -64 feet per minute.
  if (!((p[14] & 0x08) && p[15] == 0)) f.verticalSpeedFpm = signExtend(vertical, 12) * kVerticalStepFpm;
  f.track = p[16] * kTrackStepDegrees;
  return f;
}

}  // namespace brenmoor::gdl90

/*
 * Decodes a payload into optional fields, which setPfd then copies into the flight display record.
 * parse checks the length of the sub-kind before it reads, which is what allows the results of
 * readBE16 to be dereferenced unchecked. A different marker or sub-kind still counts as parsed,
 * with the fields left empty.
 */
#include "brenmoor/receive/gdl90/ahrs_message.h"

namespace brenmoor {

namespace {

std::optional<double> signedTenths(gdl90::Bytes p, std::size_t offset) {
  const std::uint16_t raw = *gdl90::readBE16(p, offset);
  // Tested before scaling, since 0x7FFF would otherwise pass as 3276.7. A raw 0xFF9C is -100 and
  // gives -10.0.
  if (raw == AhrsMessage::kSignedNone) return std::nullopt;
  return gdl90::signExtend(raw, 16) / 10.0;
}

}  // namespace

bool AhrsMessage::parse(gdl90::Bytes p) {
  if (p.size() < kMinLength) return false;
  if (p[0] != kMarker) return true;
  if (p[1] == kSubKindAngleOfAttack) {
    if (p.size() < kAngleOfAttackLength) return false;
    if (p[3] != kAngleOfAttackNone) aoa = p[3] / 100.0;
  } else if (p[1] == kSubKindAttitude) {
    if (p.size() < kAttitudeLength) return false;
    roll = signedTenths(p, 3);
    pitch = signedTenths(p, 5);
    heading = signedTenths(p, 7);
    slip = signedTenths(p, 9);
    turnRate = signedTenths(p, 11);
    airspeed = signedTenths(p, 15);
    const std::uint16_t altitude = *gdl90::readBE16(p, 17);
    // A raw 6000 gives 1000 feet.
    if (altitude != kPressureAltitudeNone) pressureAltitude = altitude + kPressureAltitudeOffsetFeet;
    const std::uint16_t vertical = *gdl90::readBE16(p, 19);
    if (vertical != kSignedNone) verticalSpeed = gdl90::signExtend(vertical, 16);
  }
  return true;
}

void AhrsMessage::setPfd(PfdData& pfd) const {
  if (aoa) pfd.aoa = *aoa;
  if (heading) pfd.yaw = *heading;
  if (roll) pfd.roll = *roll;
  if (pitch) pfd.pitch = *pitch;
  if (slip) pfd.slip = *slip;
  if (turnRate) pfd.turnRate = *turnRate;
  if (pressureAltitude) pfd.pressureAltitude = *pressureAltitude;
  if (verticalSpeed) pfd.verticalSpeed = *verticalSpeed;
  if (airspeed) pfd.airspeed = *airspeed;
}

}  // namespace brenmoor

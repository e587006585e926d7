/*
 * Fills the message from the shared report decoder, converting altitude to metres; an altitude or
 * speed that was not sent keeps its default.
 */
#include "brenmoor/receive/gdl90/own_ship_message.h"

namespace brenmoor {

bool OwnShipMessage::parse(gdl90::Bytes payload) {
  const auto f = gdl90::ReportFields::decode(payload);
  if (!f) return false;
  address = f->address;
  coordinate = f->coordinate;
  if (f->altitudeFeet) altitude = *f->altitudeFeet * kFeetToMeters;
  airborne = f->airborne;
  if (f->speedMps) speed = *f->speedMps;
  verticalSpeed = f->verticalSpeedFpm;
  track = f->track;
  return true;
}

}  // namespace brenmoor

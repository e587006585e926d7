/*
 * Fills a traffic report in two steps: the shared report decoder supplies position and motion,
 * then the emitter category and call sign come from the raw payload.
 */
#include "brenmoor/receive/gdl90/traffic_report_message.h"

namespace brenmoor {

namespace {

bool isCallSignCharacter(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool TrafficReportMessage::parse(gdl90::Bytes payload) {
  if (payload.size() < gdl90::ReportFields::kTrafficLength) return false;
  const auto f = gdl90::ReportFields::decode(payload);
  if (!f) return false;
  address = f->address;
  coordinate = f->coordinate;
  altitude = f->altitudeFeet;
  airborne = f->airborne;
  // A missing speed leaves the member untouched, which is 0 in a fresh record.
  if (f->speedMps) speed = *f->speedMps;
  verticalSpeed = f->verticalSpeedFpm;
  track = f->track;
  emitterCategory = payload[kEmitterCategoryOffset];
  callSign.clear();
  for (std::uint8_t c : payload.subspan(kCallSignOffset, kCallSignLength)) {
    // Padding is dropped, so "N12AB   " becomes "N12AB".
    if (isCallSignCharacter(c)) callSign.push_back(static_cast<char>(c));
  }
  return true;
}

}  // namespace brenmoor

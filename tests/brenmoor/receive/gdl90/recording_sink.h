/*
 * Records what a dispatcher delivers, so that a test can feed bytes and then read the results from
 * public members, in order of arrival. Traffic reports are owned here once delivered; fixes and
 * attitudes are kept as copies.
 */
#pragma once
// A ReceivedDataSink that keeps what it is given.

#include <memory>
#include <vector>

#include "brenmoor/receive/gdl90/ahrs_message.h"
#include "brenmoor/receive/gdl90/traffic_report_message.h"
#include "brenmoor/receive/gdl90/uplink_message.h"
#include "brenmoor/receive/received_data.h"

namespace brenmoor::test {

class RecordingSink : public ReceivedDataSink {
 public:
  void putOwnShip(const OwnShipFix& fix) override { fixes.push_back(fix); }
  void putTraffic(std::unique_ptr<TrafficReportMessage> report) override { traffic.push_back(std::move(report)); }
  void putAttitude(const AhrsMessage& attitude) override { attitudes.push_back(attitude); }
  // Just counted, so tests can tell how many uplinks arrived but not what they held.
  void putUplink(const UplinkMessage&) override { ++uplinks; }

  std::vector<OwnShipFix> fixes;
  std::vector<std::unique_ptr<TrafficReportMessage>> traffic;
  std::vector<AhrsMessage> attitudes;
  int uplinks = 0;
};

}  // namespace brenmoor::test

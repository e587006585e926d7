// Fuzz harness: GDL 90 bytes from the network through the buffer, the factory and the dispatcher.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "brenmoor/receive/gdl90/ahrs_message.h"
#include "brenmoor/receive/gdl90/gdl90_buffer.h"
#include "brenmoor/receive/gdl90/message_factory.h"
#include "brenmoor/receive/received_data.h"
#include "fuzz/driver/fuzz_harness.h"
#include "platform/time/clock.h"

namespace {

class DiscardingSink : public brenmoor::ReceivedDataSink {
 public:
  void putOwnShip(const brenmoor::OwnShipFix&) override {}
  void putTraffic(std::unique_ptr<brenmoor::TrafficReportMessage>) override {}
  void putAttitude(const brenmoor::AhrsMessage& m) override { m.setPfd(pfd); }
  void putUplink(const brenmoor::UplinkMessage&) override {}
  brenmoor::PfdData pfd;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const brenmoor::gdl90::Bytes input(data, size);
  // The whole input as one frame.
  (void)brenmoor::MessageFactory::buildMessage(input, 0);
  (void)brenmoor::MessageFactory::_process(input);

  // The input as a stream, cut into datagrams whose sizes come from the input itself.
  static platform::FakeClock clock;
  DiscardingSink sink;
  brenmoor::ReceivedDataDispatcher dispatcher(sink, clock);
  std::size_t at = 0;
  while (at < size) {
    const std::size_t n = std::min<std::size_t>(size - at, 1 + data[at] % 97);
    dispatcher.dispatchReceivedData(input.subspan(at, n));
    at += n;
  }
  return 0;
}

// Decoding throughput of the receiver's byte streams (goal: well over 100 MB/s, so a flood from the
// network costs the main loop little). Bytes are fed in datagram-sized pieces, as the socket delivers
// them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "brenmoor/receive/gdl90/crc.h"
#include "brenmoor/receive/gdl90/gdl90_buffer.h"
#include "brenmoor/receive/gdl90/message_factory.h"
#include "brenmoor/receive/nmea/nmea_buffer.h"
#include "brenmoor/receive/nmea/nmea_message_factory.h"
#include "brenmoor/receive/received_data.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Frames and sentences don't line up with pieces of this size, so many are cut in two and the
// buffers must carry the first part over to the next put.
constexpr std::size_t kDatagram = 1400;

// Wraps one message as a GDL90 frame: id and payload, then the CRC over both with its low byte
// first, then byte stuffing between two flag bytes. The CRC is computed before stuffing, so a
// reader has to undo the escapes before checking it.
void appendFrame(Bytes& out, std::uint8_t id, const Bytes& payload) {
  Bytes body{id};
  body.insert(body.end(), payload.begin(), payload.end());
  const std::uint16_t crc = brenmoor::Crc::compute(body);
  body.push_back(crc & 0xFF);
  body.push_back(crc >> 8);
  out.push_back(0x7E);
  for (std::uint8_t b : body) {
    // The flag and the escape byte may not appear inside a frame: 0x7E goes out as 0x7D 0x5E and
    // 0x7D as 0x7D 0x5D. The CRC bytes are part of the body, so they are escaped too.
    if (b == 0x7E || b == 0x7D) {
      out.push_back(0x7D);
      out.push_back(b ^ 0x20);
    } else {
      out.push_back(b);
    }
  }
  out.push_back(0x7E);
}

// A second of a busy receiver, repeated: heartbeat, own-ship, attitude, traffic and FIS-B uplinks.
Bytes gdl90Stream() {
  Bytes s;
  // Own-ship (0x0A) and traffic (0x14) reports share one 27-byte layout, so the same payload
  // serves both ids.
  const Bytes traffic{0x00, 0xAB, 0x45, 0x49, 0x1F, 0xEF, 0x15, 0xA8, 0x89, 0x78, 0x0F, 0x09, 0xA9, 0x07,
                      0xB0, 0x01, 0x20, 0x01, 0x4E, 0x38, 0x32, 0x35, 0x56, 0x20, 0x20, 0x20, 0x00};
  Bytes uplink(435, 0x00);
  uplink[9] = 0x20;
  // The factor 37 is odd, so any 256 consecutive indexes give all byte values once. The 424 bytes
  // filled here therefore include 0x7E and 0x7D, and each uplink exercises the escape path.
  for (std::size_t i = 11; i < uplink.size(); ++i) uplink[i] = static_cast<std::uint8_t>(i * 37);
  Bytes ahrs{0x45, 0x01, 0x00};
  ahrs.resize(21, 0x10);
  // Rounds of 31 frames are added whole until the stream reaches 1 MiB, so it ends on a closing
  // flag and can be replayed from the start without a broken frame at the join.
  while (s.size() < (1 << 20)) {
    appendFrame(s, 0x00, {0x81, 0x41, 0xDB, 0xD0, 0x08, 0x02});
    appendFrame(s, 0x0A, traffic);
    for (int i = 0; i < 5; ++i) appendFrame(s, 0x4C, ahrs);
    for (int i = 0; i < 20; ++i) appendFrame(s, 0x14, traffic);
    for (int i = 0; i < 4; ++i) appendFrame(s, 0x07, uplink);
  }
  return s;
}

Bytes nmeaStream() {
  const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
  const std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
  const std::string gsa = "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n";
  Bytes s;
  // As with the GDL90 stream, whole groups of three sentences are added, so a replay starts at a
  // sentence start.
  while (s.size() < (1 << 20)) {
    for (const std::string* t : {&gga, &rmc, &gsa}) s.insert(s.end(), t->begin(), t->end());
  }
  return s;
}

void BM_Gdl90Decode(benchmark::State& state) {
  const Bytes stream = gdl90Stream();
  // The buffer outlives the iterations, as it would in a long-running receiver, so its set-up
  // isn't part of the time.
  brenmoor::Gdl90Buffer buffer;
  std::size_t messages = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += kDatagram) {
      // The last piece is usually shorter than a datagram; the min keeps the subspan inside the
      // stream. The buffer is then drained until it has no complete frame left, before the next
      // piece goes in.
      buffer.put(brenmoor::gdl90::Bytes(stream).subspan(at, std::min(kDatagram, stream.size() - at)));
      while (auto f = buffer.get()) messages += brenmoor::MessageFactory::buildMessage(*f, 0) != nullptr;
    }
  }
  benchmark::DoNotOptimize(messages);
  // The rate counts bytes as sent, with flags, escapes and CRCs, not the decoded payload.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_Gdl90Decode)->Unit(benchmark::kMillisecond);

void BM_NmeaDecode(benchmark::State& state) {
  const Bytes stream = nmeaStream();
  brenmoor::NmeaBuffer buffer;
  brenmoor::NmeaMessageFactory factory;
  std::size_t fixes = 0;
  // Rises by one for each sentence and isn't reset between iterations, so the factory is never
  // given a repeated or earlier time.
  std::int64_t now = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += kDatagram) {
      buffer.put(brenmoor::gdl90::Bytes(stream).subspan(at, std::min(kDatagram, stream.size() - at)));
      while (auto s = buffer.get()) fixes += factory.buildMessage(*s, ++now, 0.514446).has_value();
    }
  }
  benchmark::DoNotOptimize(fixes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_NmeaDecode)->Unit(benchmark::kMillisecond);

// Adds all four kinds of data to one counter and keeps nothing. A traffic report arrives with its
// ownership, so it is freed when the call ends.
class CountingSink : public brenmoor::ReceivedDataSink {
 public:
  void putOwnShip(const brenmoor::OwnShipFix&) override { ++count; }
  void putTraffic(std::unique_ptr<brenmoor::TrafficReportMessage>) override { ++count; }
  void putAttitude(const brenmoor::AhrsMessage&) override { ++count; }
  void putUplink(const brenmoor::UplinkMessage&) override { ++count; }
  std::size_t count = 0;
};

// The whole handler: every datagram into both buffers, as the receiver runs it.
void BM_DispatchGdl90Stream(benchmark::State& state) {
  const Bytes stream = gdl90Stream();
  platform::FakeClock clock;
  CountingSink sink;
  // The sink and the clock are declared first, so they are destroyed after the dispatcher that was
  // given them.
  brenmoor::ReceivedDataDispatcher dispatcher(sink, clock);
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += kDatagram) {
      dispatcher.dispatchReceivedData(
          brenmoor::gdl90::Bytes(stream).subspan(at, std::min(kDatagram, stream.size() - at)));
    }
  }
  benchmark::DoNotOptimize(sink.count);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_DispatchGdl90Stream)->Unit(benchmark::kMillisecond);

}  // namespace

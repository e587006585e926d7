// Decoding of FIS-B uplinks: the application data of each uplink walked into its products (DLAC
// text and NEXRAD blocks), reported in MB/s of uplink data and uplinks per second. Uses the real
// captured uplinks when they are beside the checkout, else uplinks of text and radar made here.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "brenmoor/receive/gdl90/gdl90_buffer.h"
#include "brenmoor/receive/gdl90/message_factory.h"
#include "brenmoor/receive/gdl90/uplink_message.h"
#include "brenmoor/weather/fisb_product.h"
#include "brenmoor/weather/nexrad_cache.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The application data of every uplink with valid data in the captures; empty when they are absent.
std::vector<Bytes> capturedUplinks() {
  const auto file = std::filesystem::path(BRENMOOR_SOURCE_DIR) / ".." / "shared" / "data" / "fisb" / "uplinks.gdl90";
  std::ifstream in(file, std::ios::binary);
  const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<Bytes> out;
  brenmoor::Gdl90Buffer buffer;
  if (bytes.empty() || !buffer.put(bytes)) return out;
  while (auto frame = buffer.get()) {
    auto message = brenmoor::MessageFactory::buildMessage(*frame, 0);
    auto* uplink = dynamic_cast<brenmoor::UplinkMessage*>(message.get());
    if (uplink && uplink->applicationDataValid) out.push_back(uplink->applicationData);
  }
  return out;
}

// Made here: one text frame of DLAC blanks and a run-length NEXRAD block per uplink.
std::vector<Bytes> madeUplinks() {
  Bytes data;
  auto frame = [&data](int id, const Bytes& body) {
    const std::size_t length = body.size() + 4;
    data.push_back(static_cast<std::uint8_t>(length >> 1));
    data.push_back(static_cast<std::uint8_t>((length & 1) << 7));
    const std::uint32_t header = (static_cast<std::uint32_t>(id) << 14) << 4;
    for (int s = 24; s >= 0; s -= 8) data.push_back(static_cast<std::uint8_t>(header >> s));
    data.insert(data.end(), body.begin(), body.end());
  };
  frame(413, Bytes(300, 0x82));
  frame(63, Bytes{0x80, 0x00, 0x10, 0xFA, 0xFB, 0xFC, 0xFD});
  data.resize(424, 0);
  return std::vector<Bytes>(64, data);
}

void BM_FisbUplinks(benchmark::State& state) {
  static const std::vector<Bytes> captured = capturedUplinks();
  static const std::vector<Bytes> made = madeUplinks();
  const auto& uplinks = captured.empty() ? made : captured;
  state.SetLabel(captured.empty() ? "made uplinks" : "captured uplinks");
  std::size_t bytes = 0;
  brenmoor::NexradCache nexrad;
  for (auto _ : state) {
    for (const auto& data : uplinks) {
      brenmoor::FisBuffer fis(data, {37.32, -121.76}, 0);
      fis.makeProducts();
      for (const auto& p : fis.products) {
        if (const auto* block = dynamic_cast<const brenmoor::NexradProduct*>(p.get())) nexrad.putImg(*block);
      }
      benchmark::DoNotOptimize(fis.products.data());
      bytes += data.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["uplinks/s"] = benchmark::Counter(static_cast<double>(state.iterations() * uplinks.size()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FisbUplinks);

}  // namespace

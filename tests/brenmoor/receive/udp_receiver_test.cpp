// Real UDP datagrams on loopback, through the receiver and the datagram handler.
#include "brenmoor/receive/udp_receiver.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <span>
#include <string>
#include <thread>

#include "brenmoor/receive/received_data.h"
#include "platform/async/testing/run_loop.h"
#include "platform/log/testing/log_capture.h"
#include "tests/brenmoor/receive/gdl90/frame_builder.h"
#include "tests/brenmoor/receive/gdl90/recording_sink.h"

namespace brenmoor {
namespace {

using namespace std::chrono_literals;
using platform::testing::runUntil;
using test::ByteVector;

// A plain loopback sender, from 127.0.0.1 or another loopback address of its own.
class Sender {
 public:
  explicit Sender(const char* from = nullptr) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    if (from == nullptr) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &a.sin_addr);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  }
  ~Sender() { ::close(fd_); }
  bool bound() const { return bound_; }
  bool send(int port, const ByteVector& bytes) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(bytes.size());
  }

 private:
  int fd_;
  bool bound_ = true;
};

// A socket bound to an ephemeral loopback port without address reuse: nobody else can bind it.
class PortBlocker {
 public:
  PortBlocker() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~PortBlocker() { ::close(fd_); }
  int port = 0;

 private:
  int fd_;
};

bool canBind(int port, bool reuseAddress = false, bool reusePort = false) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  if (reuseAddress) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (reusePort) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

ByteVector ownShip(std::uint8_t latitudeHigh) {
  ByteVector p(27, 0x00);
  p[1] = 0x00;
  p[2] = 0x00;
  p[3] = 0x2A;
  p[4] = latitudeHigh;
  p[7] = 0x10;
  p[10] = 0x0F;
  return test::frame(Message::kOwnShipId, p);
}

ByteVector text(const std::string& s) { return ByteVector(s.begin(), s.end()); }

class Receiver : public ::testing::Test {
 protected:
  void subscribe(const std::vector<int>& ports) {
    subscription = receiver.getStream(ports, std::vector<bool>(ports.size(), false));
    subscription->setDataHandler([this](gdl90::Bytes b) { dispatcher.dispatchReceivedData(b); });
  }

  platform::FakeClock clock;
  test::RecordingSink sink;
  ReceivedDataDispatcher dispatcher{sink, clock};
  UdpReceiver receiver;
  std::unique_ptr<UdpReceiver::Subscription> subscription;
  Sender sender;
};

TEST_F(Receiver, DatagramsOnEveryPortJoinOneStream) {
  subscribe({0, 0});
  const auto ports = receiver.boundPorts();
  ASSERT_EQ(ports.size(), 2u);
  ASSERT_TRUE(sender.send(ports[0], ownShip(0x20)));
  ASSERT_TRUE(runUntil([&] { return sink.fixes.size() == 1; }));
  EXPECT_DOUBLE_EQ(sink.fixes[0].position.latitude, 45);
  EXPECT_EQ(sink.fixes[0].address, 42);
  // An NMEA sender on the other port: the same handler, the same buffers.
  ASSERT_TRUE(sender.send(ports[1], text("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n")));
  ASSERT_TRUE(runUntil([&] { return sink.fixes.size() == 2; }));
  EXPECT_NEAR(sink.fixes[1].position.latitude, 48.1173, 1e-9);
}

TEST_F(Receiver, PortThatCannotBeBoundIsSkippedAndWarnedOfOnce) {
  platform::testing::LogCapture log;
  PortBlocker taken;
  const std::string warning = "UDP port " + std::to_string(taken.port) + " cannot be bound";
  subscribe({taken.port, 0});
  const auto ports = receiver.boundPorts();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_NE(ports[0], taken.port);
  ASSERT_TRUE(sender.send(ports[0], ownShip(0x20)));
  EXPECT_TRUE(runUntil([&] { return sink.fixes.size() == 1; }));
  EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, warning), 1u);
  // The receivers restart at every return to the foreground: the port is not warned of again.
  subscribe({taken.port, 0});
  subscribe({taken.port, 0});
  EXPECT_EQ(receiver.boundPorts().size(), 1u);
  EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, warning), 1u);
}

TEST(SenderCheck, OnlyThisComputerAndTheLocalNetwork) {
  struct Case {
    const char* address;
    bool taken;
  };
  const Case cases[] = {
      {"127.0.0.1", true},       {"127.200.3.4", true},     {"10.0.0.1", true},       {"10.255.255.255", true},
      {"172.16.0.1", true},      {"172.31.255.254", true},  {"192.168.10.1", true},   {"169.254.7.7", true},
      {"172.15.255.255", false}, {"172.32.0.1", false},     {"192.167.1.1", false},   {"192.169.1.1", false},
      {"169.253.1.1", false},    {"11.0.0.1", false},       {"8.8.8.8", false},       {"203.0.113.5", false},
      {"100.64.0.1", false},     {"0.0.0.0", false},        {"255.255.255.255", false}, {"224.0.0.251", false},
      {"::1", true},             {"fe80::1", true},         {"febf::1", true},        {"fc00::1", true},
      {"fd12:3456::1", true},    {"::ffff:192.168.1.20", true}, {"::ffff:127.0.0.1", true},
      {"fec0::1", false},        {"ff02::1", false},        {"2001:db8::1", false},   {"::", false},
      {"::2", false},            {"::ffff:8.8.8.8", false}, {"::192.168.1.1", false}, {"64:ff9b::10.0.0.1", false},
  };
  for (const auto& c : cases) {
    std::uint8_t bytes[16] = {};
    const bool v6 = std::string(c.address).find(':') != std::string::npos;
    ASSERT_EQ(::inet_pton(v6 ? AF_INET6 : AF_INET, c.address, bytes), 1) << c.address;
    EXPECT_EQ(UdpReceiver::isLocalSender(std::span<const std::uint8_t>(bytes, v6 ? 16 : 4)), c.taken) << c.address;
  }
  EXPECT_FALSE(UdpReceiver::isLocalSender({}));
  const std::uint8_t odd[5] = {127, 0, 0, 1, 0};
  EXPECT_FALSE(UdpReceiver::isLocalSender(odd));
}

// Real datagrams from two loopback addresses, under a check that hears 127.0.0.1 only: the other
// sender's are dropped and counted, the first drop is logged, and the heard sender still gets through.
bool onlyFirstLoopback(std::span<const std::uint8_t> a) {
  return a.size() == 4 && a[0] == 127 && a[1] == 0 && a[2] == 0 && a[3] == 1;
}

TEST(SenderCheck, DatagramsOfRefusedSendersAreDroppedCountedAndLoggedOnce) {
  platform::testing::LogCapture log;
  platform::FakeClock clock;
  test::RecordingSink sink;
  ReceivedDataDispatcher dispatcher{sink, clock};
  UdpReceiver receiver(&onlyFirstLoopback);
  auto subscription = receiver.getStream({0}, {false});
  subscription->setDataHandler([&](gdl90::Bytes b) { dispatcher.dispatchReceivedData(b); });
  const int port = receiver.boundPorts().at(0);
  Sender stranger("127.0.0.2");
  ASSERT_TRUE(stranger.bound());
  Sender heard("127.0.0.1");

  ASSERT_TRUE(stranger.send(port, ownShip(0x20)));
  ASSERT_TRUE(runUntil([&] { return receiver.droppedDatagrams() == 1; }));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(stranger.send(port, ownShip(0x20)));
  ASSERT_TRUE(heard.send(port, ownShip(0x20)));
  ASSERT_TRUE(runUntil([&] { return receiver.droppedDatagrams() == 4 && sink.fixes.size() == 1; }));
  EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, "Datagram from 127.0.0.2 dropped"), 1u);
  EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, "dropped"), 1u);

  // The count goes on over a restart of the stream; the log stays quiet.
  subscription = receiver.getStream({0}, {false});
  ASSERT_TRUE(stranger.send(receiver.boundPorts().at(0), ownShip(0x20)));
  ASSERT_TRUE(runUntil([&] { return receiver.droppedDatagrams() == 5; }));
  EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, "dropped"), 1u);
  EXPECT_EQ(sink.fixes.size(), 1u);
}

// The receiver's own rule hears every loopback sender.
TEST_F(Receiver, LoopbackSendersAreHeard) {
  subscribe({0});
  const int port = receiver.boundPorts().at(0);
  Sender other("127.0.0.2");
  ASSERT_TRUE(other.bound());
  ASSERT_TRUE(sender.send(port, ownShip(0x20)));
  ASSERT_TRUE(other.send(port, ownShip(0x20)));
  EXPECT_TRUE(runUntil([&] { return sink.fixes.size() == 2; }));
  EXPECT_EQ(receiver.droppedDatagrams(), 0u);
}

TEST_F(Receiver, SocketsUseAddressReuseOnly) {
  subscribe({0});
  const int port = receiver.boundPorts().at(0);
  EXPECT_TRUE(canBind(port, true, false)) << "address reuse is on";
  EXPECT_FALSE(canBind(port, false, true)) << "port reuse is off";
  EXPECT_FALSE(canBind(port));
}

TEST_F(Receiver, CancelAndFinishCloseEverything) {
  subscribe({0, 0});
  const auto ports = receiver.boundPorts();
  ASSERT_EQ(ports.size(), 2u);
  subscription->cancel();
  receiver.finish();
  EXPECT_TRUE(receiver.boundPorts().empty());
  for (int port : ports) EXPECT_TRUE(canBind(port)) << "port " << port << " still held";
  sender.send(ports[0], ownShip(0x20));
  // On loopback the datagram is queued by the time the send returns: an open socket would be ready.
  platform::testing::runPending();
  EXPECT_TRUE(sink.fixes.empty());
  // Starting again works, and the buffers kept their bytes across the stop.
  subscribe({0});
  ASSERT_TRUE(sender.send(receiver.boundPorts().at(0), ownShip(0x20)));
  EXPECT_TRUE(runUntil([&] { return sink.fixes.size() == 1; }));
}

TEST_F(Receiver, HandlerMayCancelFromInside) {
  subscribe({0});
  const int port = receiver.boundPorts().at(0);
  int calls = 0;
  subscription->setDataHandler([&](gdl90::Bytes) {
    ++calls;
    subscription.reset();
  });
  for (int i = 0; i < 5; ++i) sender.send(port, ownShip(0x20));
  ASSERT_TRUE(runUntil([&] { return calls > 0; }));
  platform::testing::runPending();  // the other four wait in the socket: a live source would read them
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(canBind(port));
}

// 200,000 datagrams of valid frames, NMEA text and garbage, sent as fast as the kernel takes them:
// no crash, the buffers stay bounded, and a 100 ms timer on the same loop keeps running.
TEST_F(Receiver, FloodOfMixedDatagrams) {
  subscribe({0});
  const int port = receiver.boundPorts().at(0);
  std::atomic<bool> sent{false};
  std::thread flood([&] {
    Sender s;
    std::mt19937 random(7);
    const ByteVector frame = ownShip(0x20);
    const ByteVector nmea = text("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n");
    for (int i = 0; i < 200000; ++i) {
      switch (i % 4) {
        case 0:
          s.send(port, frame);
          break;
        case 1:
          s.send(port, nmea);
          break;
        default: {
          ByteVector junk(1 + random() % 1400);
          for (auto& b : junk) b = static_cast<std::uint8_t>(random() % 8 == 0 ? 0x7E : random());
          s.send(port, junk);
        }
      }
    }
    sent = true;
  });

  struct Ticks {
    gint64 last = g_get_monotonic_time();
    gint64 maxGap = 0;
    int count = 0;
  } ticks;
  const guint timer = g_timeout_add(
      100,
      [](gpointer p) -> gboolean {
        auto* t = static_cast<Ticks*>(p);
        const gint64 now = g_get_monotonic_time();
        t->maxGap = std::max(t->maxGap, now - t->last);
        t->last = now;
        ++t->count;
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  std::size_t largest = 0;
  const bool done = runUntil(
      [&] {
        largest = std::max({largest, dispatcher.gdl90Buffer().size(), dispatcher.nmeaBuffer().size()});
        return sent.load();
      },
      60s);
  flood.join();
  // The loop goes on after the flood: the timer fires twice more, and what the socket still held is read.
  const int ticksAtEnd = ticks.count;
  EXPECT_TRUE(runUntil([&] { return ticks.count >= ticksAtEnd + 2; }));
  g_source_remove(timer);
  ASSERT_TRUE(done);
  EXPECT_GT(sink.fixes.size(), 0u);
  EXPECT_LE(largest, ReceiveBuffer::kMaxHeldBytes + UdpReceiver::kMaxDatagramBytes);
  EXPECT_GE(ticks.count, 2);
  // Generous: the loop must not freeze, however slow the machine or the sanitizer build.
  EXPECT_LT(ticks.maxGap, 1000 * 1000) << "the loop stalled for " << ticks.maxGap / 1000 << " ms";
}

}  // namespace
}  // namespace brenmoor

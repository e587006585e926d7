#pragma once
// The device link: UDP sockets on the receiver ports, every datagram's bytes joined into one stream.
//
// One socket per port, bound to 0.0.0.0 with address reuse on, port reuse off and a time-to-live of
// 1. A port that cannot be bound is skipped (and logged as a warning, once per port); the others
// work. Reading is non-blocking on the GLib main context: each wake drains at most
// kMaxDatagramsPerWake datagrams per socket, at a priority below redrawing, so a flood of datagrams
// cannot freeze the window or starve timers.
//
// Only the receivers a pilot carries are heard: a datagram whose sender fails the sender check
// (this computer or the local network, isLocalSender) is dropped and counted, and the first one is
// logged as a warning.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "brenmoor/receive/gdl90/bytes.h"

namespace brenmoor {

class UdpReceiver {
 public:
  // The ports outside receivers send to. Every port feeds the same stream; none is treated apart.
  static constexpr std::array<int, 4> kPorts = {4000, 43211, 49002, 5557};
  static constexpr int kTimeToLive = 1;
  static constexpr int kMaxDatagramsPerWake = 64;
  static constexpr std::size_t kMaxDatagramBytes = 65536;

  // Called once per datagram, in arrival order; the bytes are valid during the call only.
  using DataHandler = std::function<void(gdl90::Bytes)>;

  struct Stream;

  // A hold on one packet stream. Cancelling (or destroying) it stops delivery and closes the stream's
  // sockets; it is safe to do so from inside the data handler.
  class Subscription {
   public:
    explicit Subscription(std::shared_ptr<Stream> stream) : stream_(std::move(stream)) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    // Replaces the data handler (a new subscription's handler does nothing).
    void setDataHandler(DataHandler handler);
    void cancel();

   private:
    std::shared_ptr<Stream> stream_;
  };

  // Whether a datagram from the sender address (4 bytes IPv4 or 16 bytes IPv6, network order) is
  // taken.
  using SenderCheck = bool (*)(std::span<const std::uint8_t> address);

  // Loopback (127.0.0.0/8, ::1), link-local (169.254.0.0/16, fe80::/10) and private networks
  // (10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, fc00::/7); an IPv4 address mapped into IPv6 counts as
  // itself. Any other length is refused.
  static bool isLocalSender(std::span<const std::uint8_t> address);

  explicit UdpReceiver(SenderCheck senderCheck = &isLocalSender);
  UdpReceiver(const UdpReceiver&) = delete;
  UdpReceiver& operator=(const UdpReceiver&) = delete;
  ~UdpReceiver();

  // A new stream over one socket per port (duplicates taken once, with the flag of their first
  // place; port 0 binds an ephemeral port, for tests). `broadcastFlags` runs beside `ports`; a
  // missing flag is false. A stream still open from an earlier call is finished first. The sockets
  // are bound when this returns.
  std::unique_ptr<Subscription> getStream(const std::vector<int>& ports, const std::vector<bool>& broadcastFlags);

  // Closes every socket of the current stream and the stream itself. Safe to call twice.
  void finish();

  // The local ports of the sockets bound, in the order they were bound.
  std::vector<int> boundPorts() const;

  // Datagrams dropped for their sender since this receiver was made, over all its streams.
  std::uint64_t droppedDatagrams() const;

 private:
  struct Counts;
  std::shared_ptr<Stream> current_;
  std::shared_ptr<Counts> counts_;
  SenderCheck senderCheck_;
  std::set<int> warnedPorts_;
};

}  // namespace brenmoor

#pragma once
// The device link: UDP sockets on the receiver ports, every datagram's bytes joined into one stream.
//
// One socket per port, bound to 0.0.0.0 with address reuse on, port reuse off and a time-to-live of
// 1. A port that cannot be bound is skipped without a word; the others work. Reading is non-blocking
// on the GLib main context: each wake drains at most kMaxDatagramsPerWake datagrams per socket, at a
// priority below redrawing, so a flood of datagrams cannot freeze the window or starve timers.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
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

  UdpReceiver() = default;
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

 private:
  std::shared_ptr<Stream> current_;
};

}  // namespace brenmoor

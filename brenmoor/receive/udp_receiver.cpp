/*
 * Feeds the datagrams of several UDP sockets to one handler on the GLib main context. getStream()
 * closes the previous stream, binds a channel per port and returns a Subscription that shares the
 * Stream with the receiver. When a socket turns readable, onReadable() calls drain(), which reads,
 * checks the sender and passes the bytes on. Either holder can close the stream; `closed` then
 * ends the drain loop and makes later setDataHandler() calls do nothing.
 */
#include "brenmoor/receive/udp_receiver.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

// Below GTK's redraw (G_PRIORITY_HIGH_IDLE + 20) and above default idle work: redraws, input and
// timers win whenever they are due, however many datagrams wait.
constexpr int kSourcePriority = G_PRIORITY_HIGH_IDLE + 30;

// The bytes are in network order, so a[0] is the first octet as written. The 172 range is told by
// the high four bits of the second octet: 31 & 0xF0 is 16 and passes, 32 & 0xF0 is 32 and fails.
bool isLocalIpv4(std::span<const std::uint8_t, 4> a) {
  return a[0] == 127                                // loopback
         || a[0] == 10                              // private
         || (a[0] == 172 && (a[1] & 0xF0) == 16)    // private, 172.16.0.0/12
         || (a[0] == 192 && a[1] == 168)            // private
         || (a[0] == 169 && a[1] == 254);           // link-local
}

// The sender's address bytes and its text, from what recvfrom filled in.
struct Sender {
  // Points into the sockaddr_storage given to senderOf(), so a Sender must not outlive that
  // structure.
  std::span<const std::uint8_t> bytes;
  std::string text() const {
    char out[INET6_ADDRSTRLEN] = "?";
    if (bytes.size() == 4 || bytes.size() == 16) {
      inet_ntop(bytes.size() == 4 ? AF_INET : AF_INET6, bytes.data(), out, sizeof out);
    }
    return out;
  }
};

Sender senderOf(const sockaddr_storage& from) {
  if (from.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(from);
    return {{reinterpret_cast<const std::uint8_t*>(&in.sin_addr), 4}};
  }
  if (from.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(from);
    return {{reinterpret_cast<const std::uint8_t*>(&in6.sin6_addr), 16}};
  }
  // An unknown address family gives an empty span, which isLocalSender() refuses by its length and
  // text() shows as "?".
  return {};
}

}  // namespace

// Held apart from Stream, so the total runs on when getStream() replaces one stream with another.
struct UdpReceiver::Counts {
  std::uint64_t dropped = 0;
};

bool UdpReceiver::isLocalSender(std::span<const std::uint8_t> a) {
  if (a.size() == 4) return isLocalIpv4(a.first<4>());
  if (a.size() != 16) return false;
  static constexpr std::uint8_t kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(a.data(), kLoopback6, 16) == 0) return true;
  // Only the last four bytes are judged, by the plain IPv4 rules, so being mapped does not make a
  // public address local.
  if (std::memcmp(a.data(), kMappedPrefix, 12) == 0) return isLocalIpv4(a.subspan<12, 4>());
  // The masks keep the prefix bits only: the second byte may run from 0x80 to 0xBF after 0xFE, and
  // the first may be 0xFC or 0xFD.
  return (a[0] == 0xFE && (a[1] & 0xC0) == 0x80)  // link-local, fe80::/10
         || (a[0] & 0xFE) == 0xFC;                // unique local, fc00::/7
}

// Must be created through a shared_ptr, because drain() calls shared_from_this().
struct UdpReceiver::Stream : std::enable_shared_from_this<UdpReceiver::Stream> {
  struct Channel {
    GSocket* socket = nullptr;
    GSource* source = nullptr;
    int port = 0;
  };

  ~Stream() { close(); }

  // May run more than once: the list is cleared at the end, so a repeat, such as the one from the
  // destructor, finds nothing to release.
  void close() {
    closed = true;
    handler = nullptr;
    for (auto& c : channels) {
      if (c.source) {
        // Destroying detaches the source from the main context, which ends its callbacks; the
        // unref gives back the reference from its creation.
        g_source_destroy(c.source);
        g_source_unref(c.source);
      }
      if (c.socket) {
        g_socket_close(c.socket, nullptr);
        g_object_unref(c.socket);
      }
    }
    channels.clear();
  }

  // Binds one socket; false (and nothing kept, `why` set) when the port cannot be bound.
  bool bind(int port, bool broadcast, std::string& why) {
    GError* error = nullptr;
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_DATAGRAM, G_SOCKET_PROTOCOL_UDP, &error);
    if (!socket) {
      why = error ? error->message : "no socket";
      g_clear_error(&error);
      return false;
    }
    // GLib's own bind with reuse would also turn port reuse on for UDP; the options are set here and
    // the bind is the plain system call.
    g_socket_set_option(socket, SOL_SOCKET, SO_REUSEADDR, 1, nullptr);
#ifdef SO_REUSEPORT
    g_socket_set_option(socket, SOL_SOCKET, SO_REUSEPORT, 0, nullptr);
#endif
    g_socket_set_ttl(socket, kTimeToLive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(g_socket_get_fd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      // Taken before the socket is closed, since the clean-up calls may change errno.
      why = g_strerror(errno);
      g_socket_close(socket, nullptr);
      g_object_unref(socket);
      return false;
    }
    g_socket_set_broadcast(socket, broadcast);
    g_socket_set_blocking(socket, FALSE);

    // For port 0 the system picks the number, so it is read back from the socket; if that fails,
    // the requested number stands.
    int boundPort = port;
    if (GSocketAddress* local = g_socket_get_local_address(socket, nullptr)) {
      boundPort = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
      g_object_unref(local);
    }
    GSource* source = g_socket_create_source(socket, G_IO_IN, nullptr);
    g_source_set_priority(source, kSourcePriority);
    // The source gets a bare `this` and holds no reference, so it must be destroyed before the
    // stream goes; the destructor sees to that through close().
    g_source_set_callback(source, G_SOURCE_FUNC(&Stream::onReadable), this, nullptr);
    g_source_attach(source, nullptr);
    channels.push_back({socket, source, boundPort});
    return true;
  }

  static gboolean onReadable(GSocket* socket, GIOCondition, gpointer self) {
    static_cast<Stream*>(self)->drain(socket);
    return G_SOURCE_CONTINUE;
  }

  void drain(GSocket* socket) {
    // The handler may cancel the subscription and drop the last other hold on this stream.
    const auto keep = shared_from_this();
    // Allocated on the first wake and then reused: each datagram overwrites the last, so a handler
    // must copy what it keeps.
    if (buffer.empty()) buffer.resize(kMaxDatagramBytes);
    // `closed` is tested before each read because the handler may have closed this socket. With
    // 100 datagrams waiting, one wake reads 64 and the next the other 36.
    for (int i = 0; i < kMaxDatagramsPerWake && !closed; ++i) {
      sockaddr_storage from{};
      socklen_t fromLength = sizeof from;
      const ssize_t n = ::recvfrom(g_socket_get_fd(socket), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n < 0) return;  // nothing more waiting (or an error the next wake meets again)
      const Sender sender = senderOf(from);
      // The check comes before delivery, and a refused datagram still uses up one of the wake's
      // turns.
      if (!senderCheck(sender.bytes)) {
        if (counts->dropped++ == 0) {
          platform::log::warning("Datagram from " + sender.text() +
                                 " dropped: only receivers on this computer or the local network are heard "
                                 "(later drops are counted, not logged)");
        }
        continue;
      }
      // Empty datagrams are not delivered, and those read before a handler is set are lost.
      if (n > 0 && handler) handler(gdl90::Bytes(buffer.data(), static_cast<std::size_t>(n)));
    }
  }

  SenderCheck senderCheck = &isLocalSender;
  std::shared_ptr<Counts> counts;
  std::vector<Channel> channels;
  DataHandler handler;
  std::vector<std::uint8_t> buffer;
  bool closed = false;
};

void UdpReceiver::Subscription::setDataHandler(DataHandler handler) {
  if (stream_ && !stream_->closed) stream_->handler = std::move(handler);
}

void UdpReceiver::Subscription::cancel() {
  if (!stream_) return;
  // Closed explicitly, because the receiver may still hold the stream and the reset alone would
  // then leave the sockets open.
  stream_->close();
  stream_.reset();
}

UdpReceiver::UdpReceiver(SenderCheck senderCheck)
    : counts_(std::make_shared<Counts>()), senderCheck_(senderCheck ? senderCheck : &isLocalSender) {}

UdpReceiver::~UdpReceiver() { finish(); }

std::unique_ptr<UdpReceiver::Subscription> UdpReceiver::getStream(const std::vector<int>& ports,
                                                                  const std::vector<bool>& broadcastFlags) {
  finish();
  current_ = std::make_shared<Stream>();
  current_->senderCheck = senderCheck_;
  current_->counts = counts_;
  std::vector<int> done;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const int port = ports[i];
    // Skipped without a log entry. Past this test the 16-bit cast in bind() is exact; 65536 would
    // turn into 0 there.
    if (port < 0 || port > 65535) continue;
    if (port != 0 && std::find(done.begin(), done.end(), port) != done.end()) continue;
    // Noted before the bind, so a port listed twice is tried only once even if it fails.
    done.push_back(port);
    std::string why;
    // The insert runs only after a failed bind and is true only the first time, which limits the
    // warning to one per port for this receiver's lifetime.
    if (!current_->bind(port, i < broadcastFlags.size() && broadcastFlags[i], why) &&
        warnedPorts_.insert(port).second) {
      platform::log::warning("UDP port " + platform::text::intToText(port) + " cannot be bound (" + why +
                             "); receivers sending to it are not heard");
    }
  }
  return std::make_unique<Subscription>(current_);
}

void UdpReceiver::finish() {
  if (!current_) return;
  current_->close();
  current_.reset();
}

std::uint64_t UdpReceiver::droppedDatagrams() const { return counts_->dropped; }

// Ports that were skipped or failed are absent, so positions need not match the list given to
// getStream(). The result is empty once the stream is closed.
std::vector<int> UdpReceiver::boundPorts() const {
  std::vector<int> ports;
  if (current_) {
    for (const auto& c : current_->channels) ports.push_back(c.port);
  }
  return ports;
}

}  // namespace brenmoor

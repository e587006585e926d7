#include "brenmoor/receive/udp_receiver.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace brenmoor {

namespace {

// Below GTK's redraw (G_PRIORITY_HIGH_IDLE + 20) and above default idle work: redraws, input and
// timers win whenever they are due, however many datagrams wait.
constexpr int kSourcePriority = G_PRIORITY_HIGH_IDLE + 30;

}  // namespace

struct UdpReceiver::Stream : std::enable_shared_from_this<UdpReceiver::Stream> {
  struct Channel {
    GSocket* socket = nullptr;
    GSource* source = nullptr;
    int port = 0;
  };

  ~Stream() { close(); }

  void close() {
    closed = true;
    handler = nullptr;
    for (auto& c : channels) {
      if (c.source) {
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

  // Binds one socket; false (and nothing kept) when the port cannot be bound.
  bool bind(int port, bool broadcast) {
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_DATAGRAM, G_SOCKET_PROTOCOL_UDP, nullptr);
    if (!socket) return false;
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
      g_socket_close(socket, nullptr);
      g_object_unref(socket);
      return false;
    }
    g_socket_set_broadcast(socket, broadcast);
    g_socket_set_blocking(socket, FALSE);

    int boundPort = port;
    if (GSocketAddress* local = g_socket_get_local_address(socket, nullptr)) {
      boundPort = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
      g_object_unref(local);
    }
    GSource* source = g_socket_create_source(socket, G_IO_IN, nullptr);
    g_source_set_priority(source, kSourcePriority);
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
    if (buffer.empty()) buffer.resize(kMaxDatagramBytes);
    for (int i = 0; i < kMaxDatagramsPerWake && !closed; ++i) {
      GError* error = nullptr;
      const gssize n =
          g_socket_receive(socket, reinterpret_cast<gchar*>(buffer.data()), buffer.size(), nullptr, &error);
      if (n < 0) {
        g_clear_error(&error);
        return;
      }
      if (n > 0 && handler) handler(gdl90::Bytes(buffer.data(), static_cast<std::size_t>(n)));
    }
  }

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
  stream_->close();
  stream_.reset();
}

UdpReceiver::~UdpReceiver() { finish(); }

std::unique_ptr<UdpReceiver::Subscription> UdpReceiver::getStream(const std::vector<int>& ports,
                                                                  const std::vector<bool>& broadcastFlags) {
  finish();
  current_ = std::make_shared<Stream>();
  std::vector<int> done;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const int port = ports[i];
    if (port < 0 || port > 65535) continue;
    if (port != 0 && std::find(done.begin(), done.end(), port) != done.end()) continue;
    done.push_back(port);
    current_->bind(port, i < broadcastFlags.size() && broadcastFlags[i]);
  }
  return std::make_unique<Subscription>(current_);
}

void UdpReceiver::finish() {
  if (!current_) return;
  current_->close();
  current_.reset();
}

std::vector<int> UdpReceiver::boundPorts() const {
  std::vector<int> ports;
  if (current_) {
    for (const auto& c : current_->channels) ports.push_back(c.port);
  }
  return ports;
}

}  // namespace brenmoor

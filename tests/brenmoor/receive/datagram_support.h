#pragma once
// Sends one UDP datagram to a port on 127.0.0.1, as a receiver on the local network would get it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace brenmoor::test {

// Fire and forget from a fresh socket: a lost datagram shows up as what the test then waits for.
inline void sendDatagram(int port, const std::vector<std::uint8_t>& bytes) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ::close(s);
}

}  // namespace brenmoor::test

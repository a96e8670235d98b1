// The POSIX side of the layer's Winsock, kept apart because the POSIX socket
// headers declare names of their own for what Winsock calls the same.
// Failures return -1 with errno set.
#pragma once

#include <cstdint>

namespace standin {
namespace posix {

int udpSocket();
// Address and port in network byte order.
int bindIPv4(int fd, uint32_t address, uint16_t port);
// Waits for a datagram on `fd` or for `wakeFd` to become readable. Returns
// the datagram's full length (which may exceed `length`: the rest is
// dropped) and its sender's address and port (network order), or -1 with
// `woken` true when woken, or -1 with errno.
long receiveDatagramFrom(int fd, int wakeFd, char* buffer, int length, bool& woken, uint32_t& address,
                         uint16_t& port);
long sendDatagram(int fd, const char* buffer, int length, uint32_t address, uint16_t port);
// Waits until one of `fds` can be read, `wakeFd` is readable (woken), or
// `timeoutMs` passes (negative: no limit). Sets ready[i]; returns how many
// are ready, or -1 with errno.
int waitReadable(const int* fds, bool* ready, int count, int wakeFd, int timeoutMs, bool& woken);
int closeFd(int fd);
int makeWakeFd();
void signalWake(int wakeFd);

}  // namespace posix
}  // namespace standin

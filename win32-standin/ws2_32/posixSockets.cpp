#include "ws2_32/posixSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace standin {
namespace posix {

int udpSocket()
{
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
}

int bindIPv4(int fd, uint32_t address, uint16_t port)
{
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = port;
    return ::bind(fd, (const sockaddr*)&local, sizeof(local));
}

long receiveDatagram(int fd, int wakeFd, char* buffer, int length, bool& woken)
{
    woken = false;
    for (;;) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (waits[1].revents & POLLIN) {
            woken = true;
            return -1;
        }
        if (waits[0].revents & (POLLNVAL)) {
            errno = EBADF;
            return -1;
        }
        // MSG_TRUNC makes the call report the datagram's real length.
        ssize_t received = ::recv(fd, buffer, (size_t)length, MSG_TRUNC | MSG_DONTWAIT);
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        return (long)received;
    }
}

int closeFd(int fd)
{
    return ::close(fd);
}

int makeWakeFd()
{
    return ::eventfd(0, EFD_CLOEXEC);
}

void signalWake(int wakeFd)
{
    uint64_t one = 1;
    ssize_t written = ::write(wakeFd, &one, sizeof(one));
    (void)written;
}

}  // namespace posix
}  // namespace standin

/*
 * Wraps IPv4 UDP sockets, poll and an eventfd. Each blocking wait polls its sockets together with
 * the wake descriptor from makeWakeFd, so a signalWake from another thread ends it. The eventfd
 * counter is never read here. Once signalled it stays readable, and every later wait on it returns
 * woken at once. Failures return -1 with errno from the system call, or with EBADF or EINVAL set
 * here.
 */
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
    // SOCK_CLOEXEC keeps the descriptor from passing across exec.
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

long receiveDatagramFrom(int fd, int wakeFd, char* buffer, int length, bool& woken, uint32_t& address,
                         uint16_t& port)
{
    woken = false;
    for (;;) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // A timeout of -1 means poll waits without limit. EINTR goes back to polling.
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // The wake is checked first, so it wins even when a datagram is waiting too.
        if (waits[1].revents & POLLIN) {
            woken = true;
            return -1;
        }
        // poll itself succeeds on a descriptor that is not open, so POLLNVAL is turned into EBADF.
        if (waits[0].revents & (POLLNVAL)) {
            errno = EBADF;
            return -1;
        }
        sockaddr_in sender = {};
        socklen_t senderLength = sizeof(sender);
        // MSG_TRUNC makes the result the datagram's full length even past the buffer. MSG_DONTWAIT
        // turns a datagram taken by another reader since poll into EAGAIN, which loops back to
        // poll.
        ssize_t received = ::recvfrom(fd, buffer, (size_t)length, MSG_TRUNC | MSG_DONTWAIT, (sockaddr*)&sender,
                                      &senderLength);
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        address = sender.sin_addr.s_addr;
        port = sender.sin_port;
        return (long)received;
    }
}

long sendDatagram(int fd, const char* buffer, int length, uint32_t address, uint16_t port)
{
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = port;
    return (long)::sendto(fd, buffer, (size_t)length, 0, (const sockaddr*)&to, sizeof(to));
}

int waitReadable(const int* fds, bool* ready, int count, int wakeFd, int timeoutMs, bool& woken)
{
    woken = false;
    // 64 sockets plus one slot for the wake descriptor.
    pollfd waits[65];
    if (count > 64) {
        errno = EINVAL;
        return -1;
    }
    for (int i = 0; i < count; ++i)
        waits[i] = {fds[i], POLLIN, 0};
    waits[count] = {wakeFd, POLLIN, 0};
    int result;
    do {
        // Each retry after EINTR starts the full timeout again.
        result = ::poll(waits, (nfds_t)count + 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    if (result < 0)
        return -1;
    if (waits[count].revents & POLLIN) {
        woken = true;
        return -1;
    }
    int readable = 0;
    for (int i = 0; i < count; ++i) {
        if (waits[i].revents & POLLNVAL) {
            errno = EBADF;
            return -1;
        }
        // POLLERR and POLLHUP count as ready, so a socket with a pending error is reported rather
        // than waited on.
        ready[i] = (waits[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
        readable += ready[i] ? 1 : 0;
    }
    return readable;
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
    // An eventfd takes an 8-byte value, which is added to its counter.
    ssize_t written = ::write(wakeFd, &one, sizeof(one));
    (void)written;
}

}  // namespace posix
}  // namespace standin

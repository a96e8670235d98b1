// The Linux peer: plain POSIX sockets, apart from the stand-in's Winsock names.
#include "loopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tester {

namespace {

sockaddr_in loopback(unsigned short port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

unsigned short freeLoopbackPort()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return 0;
    // Binding to port 0 makes the system pick a free port; getsockname then reads which one it
    // gave, turned back into host order.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof(address);
    unsigned short port = 0;
    // If bind or getsockname fails, port stays 0, the "none" answer; the socket is closed on both
    // paths, which frees the port again.
    if (::bind(fd, (const sockaddr*)&address, sizeof(address)) == 0 &&
        ::getsockname(fd, (sockaddr*)&address, &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool sendDatagram(unsigned short port, const void* bytes, int length)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address = loopback(port);
    // A failed sendto returns -1, which never equals a non-negative length, so only a full count
    // of bytes gives true.
    ssize_t sent = ::sendto(fd, bytes, (size_t)length, 0, (const sockaddr*)&address, sizeof(address));
    ::close(fd);
    return sent == length;
}

}  // namespace tester

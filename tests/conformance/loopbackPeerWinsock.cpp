// The Windows peer: Winsock's own sendto, with a start-up of its own so that
// it never changes the start-up count of a case.
#include "loopbackPeer.h"

#include <winsock2.h>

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
    // Each call pairs its own WSAStartup with a WSACleanup before it returns, so the start-up
    // count seen by a case is the same after the call as before it.
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 0;
    unsigned short port = 0;
    // If no socket can be made, port stays 0; closesocket runs only for a socket that was made.
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s != INVALID_SOCKET) {
        sockaddr_in address = loopback(0);
        int length = sizeof(address);
        if (::bind(s, (const sockaddr*)&address, sizeof(address)) == 0 &&
            ::getsockname(s, (sockaddr*)&address, &length) == 0)
            port = ntohs(address.sin_port);
        closesocket(s);
    }
    // Reached on every path past a successful WSAStartup, including a failed socket, bind or
    // getsockname.
    WSACleanup();
    return port;
}

bool sendDatagram(unsigned short port, const void* bytes, int length)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    bool whole = false;
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s != INVALID_SOCKET) {
        sockaddr_in address = loopback(port);
        // SOCKET_ERROR never equals a non-negative length, so whole is true only when every byte
        // went out.
        whole = ::sendto(s, (const char*)bytes, length, 0, (const sockaddr*)&address, sizeof(address)) == length;
        closesocket(s);
    }
    WSACleanup();
    return whole;
}

}  // namespace tester

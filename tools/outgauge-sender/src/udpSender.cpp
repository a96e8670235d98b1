#include "udpSender.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using NativeSocket = SOCKET;
std::string lastError() { return "Winsock error " + std::to_string(WSAGetLastError()); }
#else
using NativeSocket = int;
std::string lastError() { return std::strerror(errno); }
#endif

NativeSocket native(std::uintptr_t s) { return static_cast<NativeSocket>(s); }

sockaddr_in target(std::uint32_t address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    return to;
}

}  // namespace

UdpSender::~UdpSender() { close(); }

bool UdpSender::open(std::uint32_t address, std::uint16_t port, std::string& error) {
    close();
#ifdef _WIN32
    WSADATA data;
    const int started = WSAStartup(MAKEWORD(2, 2), &data);
    if (started != 0) {
        error = "cannot start Winsock (error " + std::to_string(started) + ")";
        return false;
    }
    networkStarted_ = true;
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
#else
    const int s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s < 0) {
#endif
        error = "cannot create a UDP socket: " + lastError();
        close();
        return false;
    }
    socket_ = static_cast<std::uintptr_t>(s);
    haveSocket_ = true;
    address_ = address;
    port_ = port;
    return true;
}

bool UdpSender::send(const Datagram& datagram, std::string& error) {
    return sendTo(datagram, address_, port_, error);
}

bool UdpSender::listen(std::string& error) {
    const sockaddr_in local = target(address_, port_);
    if (!haveSocket_ || ::bind(native(socket_), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = "cannot listen on port " + std::to_string(port_) + ": " + lastError();
        return false;
    }
#ifdef _WIN32
    u_long nonBlocking = 1;
    ioctlsocket(native(socket_), FIONBIO, &nonBlocking);
#endif
    return true;
}

bool UdpSender::receive(Datagram& datagram, std::uint32_t& fromAddress, std::uint16_t& fromPort) {
    if (!haveSocket_) return false;
    datagram.assign(2048, 0);
    sockaddr_in from{};
#ifdef _WIN32
    int length = sizeof from;
    const int flags = 0;
#else
    socklen_t length = sizeof from;
    const int flags = MSG_DONTWAIT;
#endif
    const long long received = ::recvfrom(native(socket_), reinterpret_cast<char*>(datagram.data()),
                                          static_cast<int>(datagram.size()), flags,
                                          reinterpret_cast<sockaddr*>(&from), &length);
    if (received < 0) return false;
    datagram.resize(static_cast<std::size_t>(received));
    fromAddress = ntohl(from.sin_addr.s_addr);
    fromPort = ntohs(from.sin_port);
    return true;
}

bool UdpSender::sendTo(const Datagram& datagram, std::uint32_t address, std::uint16_t port, std::string& error) {
    if (!haveSocket_) {
        error = "the socket is not open";
        return false;
    }
    // Unconnected sendto: with nobody listening yet the datagrams are simply dropped,
    // which is what the simulator does too, instead of failing the next send.
    const sockaddr_in to = target(address, port);
    const long long sent = ::sendto(native(socket_), reinterpret_cast<const char*>(datagram.data()),
                               static_cast<int>(datagram.size()), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent != static_cast<long long>(datagram.size())) {
        error = "sending failed: " + lastError();
        return false;
    }
    return true;
}

void UdpSender::close() {
    if (haveSocket_) {
#ifdef _WIN32
        ::closesocket(native(socket_));
#else
        ::close(native(socket_));
#endif
        haveSocket_ = false;
    }
#ifdef _WIN32
    if (networkStarted_) WSACleanup();
#endif
    networkStarted_ = false;
}

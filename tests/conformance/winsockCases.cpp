// Winsock as the receiver relies on it: start-up and clean-up, a UDP socket
// bound to 127.0.0.1, a port already held, and what one recv gives for
// datagrams of every size the simulator or anyone else can send.
#include "fixtures.h"
#include "harness.h"
#include "loopbackPeer.h"

#include <cstring>
#include <string>
#include <vector>

using namespace conformance;

namespace {

// One start-up for the length of a case.
struct Winsock {
    int started;
    Winsock()
    {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data);
        check(started == 0, HERE, "WSAStartup failed with %d", started);
    }
    ~Winsock()
    {
        if (started == 0)
            WSACleanup();
    }
};

sockaddr_in loopbackAddress(unsigned short port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    address.sin_port = htons(port);
    return address;
}

int bindTo(SOCKET s, unsigned short port)
{
    sockaddr_in address = loopbackAddress(port);
    return bind(s, (const sockaddr*)&address, sizeof(address));
}

// A UDP socket bound as the receiver binds its own, on a free port.
SOCKET boundSocket(unsigned short& port, Location where)
{
    port = tester::freeLoopbackPort();
    if (!check(port != 0, where, "no free port on 127.0.0.1"))
        return INVALID_SOCKET;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (!check(s != INVALID_SOCKET, where, "socket failed with %d", WSAGetLastError()))
        return INVALID_SOCKET;
    if (!check(bindTo(s, port) == 0, where, "bind to 127.0.0.1:%u failed with %d", port, WSAGetLastError())) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

}  // namespace

// The receiver starts Winsock 2.2 once and cleans up on each way out; the
// receiver thread's exit code is WSACleanup's result.
CONFORMANCE_CASE(winsock, startupAndCleanup)
{
    WSADATA data;
    memset(&data, 0xFF, sizeof(data));
    expectEqual(0, WSAStartup(MAKEWORD(2, 2), &data), HERE, "WSAStartup(2.2)");
    expectEqualHex(MAKEWORD(2, 2), data.wVersion, HERE, "wVersion");
    expectEqualHex(MAKEWORD(2, 2), data.wHighVersion, HERE, "wHighVersion");
    expectEqual(0, WSAStartup(MAKEWORD(2, 2), &data), HERE, "a second WSAStartup");
    expectEqual(0, WSACleanup(), HERE, "the first WSACleanup");
    expectEqual(0, WSACleanup(), HERE, "the WSACleanup of the second start-up");
    expectEqual(SOCKET_ERROR, WSACleanup(), HERE, "WSACleanup with no start-up left");
    expectEqual(WSANOTINITIALISED, WSAGetLastError(), HERE, "its error");
}

// The program binds 127.0.0.1 and no other address, without asking to share
// the port: a second bind to a port held fails with WSAEADDRINUSE. Under
// Wine the bind is Linux's; this shows two plain binds of one address and
// port, not Windows' rules for ports shared with other socket options.
CONFORMANCE_CASE(winsock, bindToLoopbackAndToAPortHeld)
{
    Winsock winsock;
    unsigned short port = 0;
    SOCKET holder = boundSocket(port, HERE);
    if (holder == INVALID_SOCKET)
        return;
    SOCKET second = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (check(second != INVALID_SOCKET, HERE, "a second socket failed with %d", WSAGetLastError())) {
        expectEqual(SOCKET_ERROR, bindTo(second, port), HERE, "bind to the port held");
        expectEqual(WSAEADDRINUSE, WSAGetLastError(), HERE, "its error");
        expectEqual(0, closesocket(second), HERE, "closesocket of the second socket");
    }
    expectEqual(0, closesocket(holder), HERE, "closesocket of the holder");
}

// One recv per datagram into the receiver's 512 bytes: a datagram that fits
// comes back whole with its length and leaves the rest of the buffer as it
// was (the program reads byte 16 of a short datagram from what an earlier one
// left); an empty one gives 0; a larger one fails with WSAEMSGSIZE.
CONFORMANCE_CASE(winsock, recvOfOneDatagram)
{
    Winsock winsock;
    const int bufferSize = 512;
    const int sizes[] = {92, 0, 12, bufferSize, bufferSize + 1, 600};
    for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i) {
        int size = sizes[i];
        Row row(i, std::to_string(size) + " bytes");
        unsigned short port = 0;
        // A socket of its own for each row, so a datagram one row leaves can never reach the next.
        SOCKET s = boundSocket(port, HERE);
        if (s == INVALID_SOCKET)
            continue;
        std::vector<char> datagram(size > 0 ? (size_t)size : 1);
        for (int b = 0; b < size; ++b)
            datagram[b] = (char)(b * 7 + 1);
        if (check(tester::sendDatagram(port, datagram.data(), size), HERE, "the datagram was not sent")) {
            char buffer[bufferSize];
            memset(buffer, 0xA5, sizeof(buffer));
            int received = recv(s, buffer, bufferSize, 0);
            if (size <= bufferSize) {
                expectEqual(size, received, HERE, "recv's answer");
                check(memcmp(buffer, datagram.data(), (size_t)size) == 0, HERE, "the datagram's bytes differ");
                bool rest = true;
                for (int b = size; b < bufferSize; ++b)
                    rest = rest && (unsigned char)buffer[b] == 0xA5;
                check(rest, HERE, "recv changed the buffer beyond the datagram");
            } else {
                expectEqual(SOCKET_ERROR, received, HERE, "recv's answer");
                expectEqual(WSAEMSGSIZE, WSAGetLastError(), HERE, "its error");
            }
        }
        closesocket(s);
    }
}

// The receiver keeps no socket after a failure: recv on INVALID_SOCKET, or
// on a socket closed, fails with WSAENOTSOCK.
CONFORMANCE_CASE(winsock, recvOnAHandleThatIsNoSocket)
{
    Winsock winsock;
    SOCKET closed = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    check(closed != INVALID_SOCKET && closesocket(closed) == 0, HERE, "no closed socket to receive on");
    // Nothing is made between the close and the recv, so the handle's number
    // cannot have been given to another socket.
    const SOCKET rows[] = {INVALID_SOCKET, closed};
    const char* labels[] = {"INVALID_SOCKET", "closed"};
    for (size_t i = 0; i < 2; ++i) {
        Row row(i, labels[i]);
        char buffer[512];
        expectEqual(SOCKET_ERROR, recv(rows[i], buffer, sizeof(buffer), 0), HERE, "recv's answer");
        expectEqual(WSAENOTSOCK, WSAGetLastError(), HERE, "its error");
    }
}

// With options the receiver waits on its sockets with select and reads each
// ready one with recvfrom, and asks Assetto Corsa with sendto: select leaves
// in the set the sockets that can be read (none when its time runs out), a
// datagram larger than the buffer fails with WSAEMSGSIZE and is gone (the
// next recvfrom gives the next one), and recvfrom names the sender.
CONFORMANCE_CASE(winsock, selectRecvfromAndSendto)
{
    Winsock winsock;
    unsigned short quietPort = 0, busyPort = 0;
    SOCKET quiet = boundSocket(quietPort, HERE);
    SOCKET busy = boundSocket(busyPort, HERE);
    if (quiet == INVALID_SOCKET || busy == INVALID_SOCKET)
        return;

    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(quiet, &readable);
    FD_SET(busy, &readable);
    timeval none = {0, 0};
    expectEqual(0, select(0, &readable, nullptr, nullptr, &none), HERE, "select with nothing waiting");
    expectEqual(0, (int)readable.fd_count, HERE, "the sockets left in the set");

    std::vector<char> large(600, 0x42), small(24, 0x17);
    check(tester::sendDatagram(busyPort, large.data(), (int)large.size()), HERE, "the large datagram was not sent");
    check(tester::sendDatagram(busyPort, small.data(), (int)small.size()), HERE, "the small datagram was not sent");
    FD_ZERO(&readable);
    FD_SET(quiet, &readable);
    FD_SET(busy, &readable);
    timeval second = {1, 0};
    expectEqual(1, select(0, &readable, nullptr, nullptr, &second), HERE, "select with a datagram waiting");
    check(readable.fd_count == 1 && FD_ISSET(busy, &readable) && !FD_ISSET(quiet, &readable), HERE,
          "the set holds the socket with the datagram only");

    char buffer[512];
    sockaddr_in sender = {};
    int senderLength = sizeof(sender);
    expectEqual(SOCKET_ERROR, recvfrom(busy, buffer, sizeof(buffer), 0, (sockaddr*)&sender, &senderLength), HERE,
                "recvfrom of 600 bytes into 512");
    expectEqual(WSAEMSGSIZE, WSAGetLastError(), HERE, "its error");
    senderLength = sizeof(sender);
    expectEqual(24, recvfrom(busy, buffer, sizeof(buffer), 0, (sockaddr*)&sender, &senderLength), HERE,
                "the next recvfrom");
    expectEqualHex(inet_addr("127.0.0.1"), sender.sin_addr.s_addr, HERE, "the sender's address");

    // From one socket to the other, as the receiver asks a game.
    sockaddr_in to = loopbackAddress(quietPort);
    const char hello[12] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    expectEqual(12, sendto(busy, hello, sizeof(hello), 0, (const sockaddr*)&to, sizeof(to)), HERE, "sendto");
    FD_ZERO(&readable);
    FD_SET(quiet, &readable);
    expectEqual(1, select(0, &readable, nullptr, nullptr, &second), HERE, "select for the datagram sent");
    senderLength = sizeof(sender);
    expectEqual(12, recvfrom(quiet, buffer, sizeof(buffer), 0, (sockaddr*)&sender, &senderLength), HERE,
                "recvfrom of what sendto sent");
    expectEqual((int)busyPort, (int)ntohs(sender.sin_port), HERE, "the sending socket's port");
    closesocket(quiet);
    closesocket(busy);
}

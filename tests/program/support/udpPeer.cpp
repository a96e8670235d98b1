#include "support/udpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

sockaddr_in ipv4(const std::string& address, uint16_t port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

int boundSocket(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = ipv4("127.0.0.1", port);
    // A port already bound elsewhere makes bind fail. Either failure returns -1.
    if (fd >= 0 && bind(fd, (const sockaddr*)&local, sizeof(local)) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

}  // namespace

std::vector<unsigned char> outGaugePacket(float rpm)
{
    // Fields are copied in host byte order into a zeroed 96-byte packet: time at 0, car name at 4,
    // gear at 10, speed at 12, rpm at 16, fuel at 28 and display text at 60.
    std::vector<unsigned char> packet(96, 0);
    uint32_t time = 123456;
    memcpy(&packet[0], &time, 4);
    memcpy(&packet[4], "XRT", 3);
    packet[10] = 3;  // second gear
    float speed = 27.5f;
    memcpy(&packet[12], &speed, 4);
    memcpy(&packet[16], &rpm, 4);
    float fuel = 0.6f;
    memcpy(&packet[28], &fuel, 4);
    memcpy(&packet[60], "Fuel 60%", 8);
    return packet;
}

bool sendDatagram(const std::string& address, uint16_t port, const std::vector<unsigned char>& bytes)
{
    // Uses a fresh, unbound socket each call. The result is true only when the whole datagram was
    // accepted.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in target = ipv4(address, port);
    ssize_t sent = sendto(fd, bytes.data(), bytes.size(), 0, (const sockaddr*)&target, sizeof(target));
    close(fd);
    return sent == (ssize_t)bytes.size();
}

bool udpPortIsFree(uint16_t port)
{
    // The port is released right after the probe, so it can be taken again before the caller uses
    // it.
    int fd = boundSocket(port);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Holds the port for the object's lifetime so the program's own bind fails. If the port is already
// taken, fd_ is -1.
UdpPortHolder::UdpPortHolder(uint16_t port) : fd_(boundSocket(port)) {}

UdpPortHolder::~UdpPortHolder()
{
    if (fd_ >= 0)
        close(fd_);
}

// One socket is reused for every send without an explicit bind, so the kernel picks a source port
// on the first send and later sends reuse it.
DatagramSender::DatagramSender(uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)), port_(port) {}

DatagramSender::~DatagramSender()
{
    if (fd_ >= 0)
        close(fd_);
}

bool DatagramSender::send(const void* bytes, size_t length)
{
    sockaddr_in target = ipv4("127.0.0.1", port_);
    return sendto(fd_, bytes, length, 0, (const sockaddr*)&target, sizeof(target)) == (ssize_t)length;
}

bool sendDatagramFrom(const std::string& from, const std::string& address, uint16_t port,
                      const std::vector<unsigned char>& bytes)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    // Port 0 lets the kernel choose the source port, while the address is `from`. If the bind
    // fails, nothing is sent.
    sockaddr_in local = ipv4(from, 0);
    sockaddr_in target = ipv4(address, port);
    bool sent = bind(fd, (const sockaddr*)&local, sizeof(local)) == 0 &&
                sendto(fd, bytes.data(), bytes.size(), 0, (const sockaddr*)&target, sizeof(target)) ==
                    (ssize_t)bytes.size();
    close(fd);
    return sent;
}

UdpEndpoint::UdpEndpoint(uint16_t port) : fd_(boundSocket(port)) {}

UdpEndpoint::~UdpEndpoint()
{
    if (fd_ >= 0)
        close(fd_);
}

bool UdpEndpoint::receive(std::vector<unsigned char>& bytes, int timeoutMs)
{
    pollfd wait = {fd_, POLLIN, 0};
    // Waits at most timeoutMs, and returns false on timeout or with no socket.
    if (fd_ < 0 || poll(&wait, 1, timeoutMs) != 1)
        return false;
    // 65536 bytes holds any UDP payload, and the buffer is trimmed to the received length
    // afterwards.
    bytes.assign(65536, 0);
    sockaddr_in sender = {};
    socklen_t length = sizeof(sender);
    ssize_t received = recvfrom(fd_, bytes.data(), bytes.size(), 0, (sockaddr*)&sender, &length);
    if (received < 0)
        return false;
    bytes.resize((size_t)received);
    // The sender's address and port stay in network order, so reply() reuses them unchanged.
    peerAddress_ = sender.sin_addr.s_addr;
    peerPort_ = sender.sin_port;
    return true;
}

bool UdpEndpoint::reply(const std::vector<unsigned char>& bytes)
{
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = peerAddress_;
    target.sin_port = peerPort_;
    // Refuses while no sender port is recorded.
    return fd_ >= 0 && peerPort_ != 0 &&
           sendto(fd_, bytes.data(), bytes.size(), 0, (const sockaddr*)&target, sizeof(target)) ==
               (ssize_t)bytes.size();
}

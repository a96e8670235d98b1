// The other end of the receiver's socket: a sender of real datagrams on the
// loopback, and a holder of a port. Plain POSIX sockets, apart from the
// program's platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A 96-byte OutGauge packet with `rpm` at offset 16 and plausible other fields.
std::vector<unsigned char> outGaugePacket(float rpm);

// Sends one datagram from an ephemeral port; false if it could not be sent.
bool sendDatagram(const std::string& address, uint16_t port, const std::vector<unsigned char>& bytes);

// True when nobody holds the UDP port on 127.0.0.1.
bool udpPortIsFree(uint16_t port);

// Holds a UDP port on 127.0.0.1 for as long as it lives.
class UdpPortHolder {
public:
    explicit UdpPortHolder(uint16_t port);
    ~UdpPortHolder();
    bool holding() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// One socket for many datagrams to 127.0.0.1, for runs of thousands.
class DatagramSender {
public:
    explicit DatagramSender(uint16_t port);
    ~DatagramSender();
    DatagramSender(const DatagramSender&) = delete;
    DatagramSender& operator=(const DatagramSender&) = delete;
    bool send(const void* bytes, size_t length);

private:
    int fd_ = -1;
    uint16_t port_;
};

// Sends one datagram from an ephemeral port of `from` (a loopback address).
bool sendDatagramFrom(const std::string& from, const std::string& address, uint16_t port,
                      const std::vector<unsigned char>& bytes);

// A socket on 127.0.0.1:port that can wait for a datagram and answer its
// sender: the game's side of a game that serves its telemetry.
class UdpEndpoint {
public:
    explicit UdpEndpoint(uint16_t port);
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;
    bool open() const { return fd_ >= 0; }
    // The next datagram within `timeoutMs`, or false; remembers its sender.
    bool receive(std::vector<unsigned char>& bytes, int timeoutMs);
    // To the last sender.
    bool reply(const std::vector<unsigned char>& bytes);

private:
    int fd_ = -1;
    uint32_t peerAddress_ = 0;
    uint16_t peerPort_ = 0;
};

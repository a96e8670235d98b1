// A UDP socket that sends each datagram to one IPv4 address and port. The only
// place that knows whether it runs on Winsock or on POSIX sockets.
#pragma once

#include <cstdint>
#include <string>

#include "datagramSink.h"

class UdpSender : public DatagramSink {
public:
    UdpSender() = default;
    ~UdpSender() override;
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    // `address` most significant byte first (127.0.0.1 is 0x7F000001).
    bool open(std::uint32_t address, std::uint16_t port, std::string& error);
    bool send(const Datagram& datagram, std::string& error) override;

    // For a sender that is asked (Assetto Corsa's side): binds the socket to
    // the address and port given to open, and receives without waiting.
    bool listen(std::string& error);
    // The next datagram waiting, with its sender; false when none is.
    bool receive(Datagram& datagram, std::uint32_t& fromAddress, std::uint16_t& fromPort);
    bool sendTo(const Datagram& datagram, std::uint32_t address, std::uint16_t port, std::string& error);

private:
    void close();

    std::uintptr_t socket_ = 0;
    bool haveSocket_ = false;
    bool networkStarted_ = false;
    std::uint32_t address_ = 0;
    std::uint16_t port_ = 0;
};

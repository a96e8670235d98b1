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

private:
    void close();

    std::uintptr_t socket_ = 0;
    bool haveSocket_ = false;
    bool networkStarted_ = false;
    std::uint32_t address_ = 0;
    std::uint16_t port_ = 0;
};

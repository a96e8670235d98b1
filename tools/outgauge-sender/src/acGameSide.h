// Assetto Corsa's side of its telemetry, for trying a client without the
// game: it answers the handshake with the car's name, and sends each update
// of the session to the client that subscribed, until it says goodbye.
// Updates made while no client is subscribed are dropped, as the game does.
#pragma once

#include <cstdint>
#include <string>

#include "datagramSink.h"
#include "udpSender.h"

class AcGameSide : public DatagramSink {
public:
    AcGameSide(UdpSender& socket, std::string car) : socket_(socket), car_(std::move(car)) {}
    bool send(const Datagram& update, std::string& error) override;
    bool subscribed() const { return subscriberPort_ != 0; }

private:
    UdpSender& socket_;
    std::string car_;
    std::uint32_t subscriberAddress_ = 0;
    std::uint16_t subscriberPort_ = 0;
};

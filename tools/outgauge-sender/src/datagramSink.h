// Where finished datagrams go: the network, or a recorder in the tests.
#pragma once

#include <string>

#include "outGaugePacket.h"

class DatagramSink {
public:
    virtual ~DatagramSink() = default;
    // False with `error` set when the datagram could not be sent.
    virtual bool send(const OutGaugePacket& packet, std::string& error) = 0;
};

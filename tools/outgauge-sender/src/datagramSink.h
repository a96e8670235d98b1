// Where finished datagrams go: the network, or a recorder in the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Datagram = std::vector<std::uint8_t>;

class DatagramSink {
public:
    virtual ~DatagramSink() = default;
    // False with `error` set when the datagram could not be sent.
    virtual bool send(const Datagram& datagram, std::string& error) = 0;
};

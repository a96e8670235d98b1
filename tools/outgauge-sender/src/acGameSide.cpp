/*
 * Before each update, drains every datagram waiting on the socket. Handshakes are answered at once
 * with the car's name, a subscribe makes its sender the single subscriber, and a goodbye from that
 * sender clears it. The update then goes only to the current subscriber.
 */
#include "acGameSide.h"

#include "acPacket.h"

bool AcGameSide::send(const Datagram& update, std::string& error) {
    // The requests that came since the last update, in order.
    Datagram request;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    while (socket_.receive(request, address, port)) {
        const auto operation = acRequestOperation(request.data(), request.size());
        if (!operation) continue;
        if (*operation == acHandshake) {
            if (!socket_.sendTo(encodeAcHandshakeReply(car_), address, port, error)) return false;
        } else if (*operation == acSubscribe) {
            subscriberAddress_ = address;
            subscriberPort_ = port;
        } else if (*operation == acGoodbye && address == subscriberAddress_ && port == subscriberPort_) {
            // Port 0 marks that no client is subscribed, since subscribed() tests only the port.
            subscriberPort_ = 0;
        }
    }
    if (!subscribed()) return true;
    return socket_.sendTo(update, subscriberAddress_, subscriberPort_, error);
}

// The datagrams of the formats with two packet kinds, at the offsets their
// games publish, and the order in which a session sends the kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "codemastersPacket.h"
#include "pcars2Packet.h"
#include "telemetryDatagram.h"

namespace {

// Little-endian: the low byte is at `at`, the high byte at at+1, and << binds tighter than |.
// vector::at throws on a short packet instead of reading past its end.
unsigned u16At(const std::vector<std::uint8_t>& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }

// Builds the 32-bit pattern from the highest byte down, so byte `at` ends up least significant.
// memcpy then reinterprets those bits as a float.
float f32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = bits << 8 | b.at(at + i);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

}  // namespace

TEST(GamePackets, F1InEachFormatYearHasItsSizesAndThePlayersFields) {
    // The table gives, per format year, the offsets of the packet id and the player index, the
    // header length, the size of one car's telemetry block, and both packet sizes. 2025 shares
    // every value with 2023.
    const struct {
        int year;
        std::size_t idOffset, playerOffset, header, telemetryBlock, telemetrySize, statusBlock, statusSize;
    } years[] = {{2022, 5, 22, 24, 60, 1347, 47, 1058}, {2023, 6, 27, 29, 60, 1352, 55, 1239},
                 {2025, 6, 27, 29, 60, 1352, 55, 1239}, {2026, 6, 27, 29, 59, 1448, 59, 1445}};
    for (const auto& y : years) {
        F1Fields f;
        f.year = y.year;
        f.rpm = 11234.4f;
        f.maxRpm = 13100.0f;
        f.revLightsPercent = 100;
        const auto telemetry = encodeF1Telemetry(f);
        const auto status = encodeF1Status(f);
        ASSERT_EQ(y.telemetrySize, telemetry.size()) << y.year;
        ASSERT_EQ(y.statusSize, status.size()) << y.year;
        EXPECT_EQ(static_cast<unsigned>(y.year), u16At(telemetry, 0));
        EXPECT_EQ(6, telemetry[y.idOffset]);
        EXPECT_EQ(7, status[y.idOffset]);
        EXPECT_EQ(0, telemetry[y.playerOffset]);
        // The player index is 0, so the player's block starts right after the header. The engine
        // speed lands at +16 with its fraction dropped (11234.4 becomes 11234), and the rev-lights
        // percentage is at +19.
        EXPECT_EQ(11234u, u16At(telemetry, y.header + 16));
        EXPECT_EQ(100, telemetry[y.header + 19]);
        // The block after the player's belongs to another car and is expected to hold 4000 rpm,
        // not the player's speed.
        EXPECT_EQ(4000u, u16At(telemetry, y.header + y.telemetryBlock + 16)) << "another car";
        EXPECT_EQ(13100u, u16At(status, y.header + 17));
    }
}

TEST(GamePackets, ExtradataInRadiansPerSecondAndPcars2sTwoKinds) {
    ExtradataFields e;
    e.rpm = 8900.0f;
    e.maxRpm = 8900.0f;
    e.throttle = 0.5f;
    const auto extradata = encodeExtradata(e);
    ASSERT_EQ(264u, extradata.size());
    // Worked: 8900 rpm × 2π / 60 ≈ 932.0059 rad/s. Engine speed and top speed are both 8900 here,
    // so both offsets read the same value.
    EXPECT_NEAR(932.00586f, f32At(extradata, 148), 0.001f);
    EXPECT_NEAR(932.00586f, f32At(extradata, 252), 0.001f);
    EXPECT_EQ(0.5f, f32At(extradata, 116));

    Pcars2Fields p;
    p.rpm = 7321.0f;
    p.maxRpm = 8250.0f;
    p.throttle = 1.0f;
    const auto physics = encodePcars2Physics(p);
    ASSERT_EQ(559u, physics.size());
    EXPECT_EQ(0, physics[10]);
    // A throttle of 1.0 is expected as the byte 255.
    EXPECT_EQ(255, physics[30]);
    EXPECT_EQ(7321u, u16At(physics, 40));
    EXPECT_EQ(8250u, u16At(physics, 42));
    // Only the low three bits of byte 14 carry the game state, hence the mask with 7.
    const auto state = encodePcars2GameState(9, pcars2Playing);
    ASSERT_EQ(24u, state.size());
    EXPECT_EQ(4, state[10]);
    EXPECT_EQ(2, state[14] & 7);
}

// The last argument picks which packet kind goes out. For F1, 0 gives the 1352-byte telemetry
// packet and 1 the 1239-byte status packet, the sizes in the 2023 and 2025 rows. For pcars2, 8
// gives physics and 9 gives game state. With raceOn false, the state reads as in the menus.
TEST(GamePackets, ASessionSendsTheKindsInTurn) {
    EngineSample sample;
    sample.rpm = 7000.0f;
    DatagramSettings f1;
    f1.format = TelemetryFormat::codemastersF1;
    f1.topRpm = 8000.0f;
    EXPECT_EQ(1352u, datagramFor(sample, 0.0, f1, 0).size());
    EXPECT_EQ(1239u, datagramFor(sample, 0.01, f1, 1).size());
    DatagramSettings pcars2;
    pcars2.format = TelemetryFormat::pcars2;
    pcars2.raceOn = false;
    EXPECT_EQ(559u, datagramFor(sample, 0.0, pcars2, 8).size());
    const Datagram state = datagramFor(sample, 0.0, pcars2, 9);
    ASSERT_EQ(24u, state.size());
    EXPECT_EQ(pcars2InMenus, state[14] & 7);
}

// The game's side of Assetto Corsa against a client on the loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "acGameSide.h"
#include "acPacket.h"

namespace {

// A 12-byte request with the operation code in byte 8. All bytes not set here stay zero.
std::vector<std::uint8_t> request(int operation) {
    std::vector<std::uint8_t> b(12, 0);
    b[0] = 1;
    b[4] = 1;
    b[8] = static_cast<std::uint8_t>(operation);
    return b;
}

// Waits up to a second for a datagram; empty when none came.
std::vector<std::uint8_t> receiveFrom(int fd) {
    // Waits on a 1000 ms poll timeout. A timeout, a poll error or a failed recv all yield an empty
    // vector, which the test reads as nothing sent.
    pollfd wait = {fd, POLLIN, 0};
    if (poll(&wait, 1, 1000) != 1) return {};
    std::vector<std::uint8_t> b(2048);
    const ssize_t n = recv(fd, b.data(), b.size(), 0);
    b.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return b;
}

}  // namespace

// Opens the sender on loopback port 39996 and puts it in listening mode so requests can reach the
// game side. The game side is then driven by a plain UDP client.
TEST(GamePackets, TheAcGameSideAnswersTheHandshakeAndSendsUpdatesOnlyToItsSubscriber) {
    UdpSender socket;
    std::string error;
    constexpr std::uint16_t port = 39996;
    ASSERT_TRUE(socket.open(0x7F000001u, port, error)) << error;
    ASSERT_TRUE(socket.listen(error)) << error;
    AcGameSide game(socket, "ks_ferrari_488_gt3");

    const int client = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(0x7F000001u);
    auto say = [&](int operation) {
        const auto b = request(operation);
        ASSERT_EQ(12, sendto(client, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
    };
    AcUpdateFields fields;
    fields.rpm = 6043.0f;
    const Datagram update = encodeAcUpdate(fields);

    // With no requester yet, send still succeeds, but no datagram goes out.
    ASSERT_TRUE(game.send(update, error)) << error;  // nobody asked: dropped
    say(acHandshake);
    // The 20 ms pause lets the request arrive before the next send, after which the reply and the
    // subscription state are checked.
    usleep(20000);
    ASSERT_TRUE(game.send(update, error));
    const auto reply = receiveFrom(client);
    // The handshake is answered with a 408-byte reply rather than the update. A handshake alone
    // does not subscribe the client.
    ASSERT_EQ(408u, reply.size());
    EXPECT_EQ('k', reply[0]);
    EXPECT_EQ(0, reply[1]);
    EXPECT_FALSE(game.subscribed());

    say(acSubscribe);
    usleep(20000);
    ASSERT_TRUE(game.send(update, error));
    EXPECT_TRUE(game.subscribed());
    EXPECT_EQ(update, receiveFrom(client));

    say(acGoodbye);
    usleep(20000);
    ASSERT_TRUE(game.send(update, error));
    EXPECT_FALSE(game.subscribed());
    // After goodbye, the receive waits out its full second and comes back empty.
    EXPECT_TRUE(receiveFrom(client).empty());
    close(client);
}

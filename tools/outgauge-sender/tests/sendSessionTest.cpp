/*
 * Tests runSession against a sink that records each datagram and a pacer that records each
 * deadline instead of sleeping, so the stop conditions, the schedule and the bytes sent can be
 * checked without a clock or a network. Both fakes can be told to fail or stop after a set number
 * of calls, which drives the early-end cases. The last test sends for real through UdpSender and
 * SteadyPacer to a socket the test binds on loopback, and reads the datagrams back.
 */
#include "sendSession.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "csvTrace.h"
#include "driveCycle.h"
#include "fixedSpeed.h"
#include "outGaugePacket.h"
#include "udpSender.h"

namespace {

// Assembles four bytes as a little-endian value whatever the host order; for example the bytes E8
// 03 00 00 give 232 + 3·256 = 1000.
std::uint32_t u32At(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// memcpy turns the same four bytes into a float, so the checks compare the exact bits written
// rather than a rounded value.
float floatAt(const std::uint8_t* p) {
    const std::uint32_t bits = u32At(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

class RecordingSink : public DatagramSink {
public:
    // With failAfter set, the send after that many recorded packets fails and is not recorded;
    // failAfter 2 keeps two packets and fails the third.
    bool send(const Datagram& packet, std::string& error) override {
        if (failAfter && packets.size() == *failAfter) {
            error = "network is down";
            return false;
        }
        packets.push_back(packet);
        return true;
    }
    std::vector<Datagram> packets;
    std::optional<std::size_t> failAfter;
};

// Records the schedule instead of sleeping through it.
class RecordingPacer : public Pacer {
public:
    // With stopAfter set, the call after that many recorded deadlines returns false, which the
    // session treats as a stop request rather than an error.
    bool waitUntil(double seconds) override {
        if (stopAfter && deadlines.size() == *stopAfter) return false;
        deadlines.push_back(seconds);
        return true;
    }
    std::vector<double> deadlines;
    std::optional<std::size_t> stopAfter;
};

// Passes default DatagramSettings unless the caller gives its own.
SessionResult run(const SessionSettings& settings, const SpeedSource& source, RecordingSink& sink,
                  RecordingPacer& pacer, const DatagramSettings& datagram = {}) {
    return runSession(settings, datagram, source, sink, pacer);
}

}  // namespace

// Expected counts follow from the rate: 0.05 s at 100 per second sends at 0, 0.01 … 0.04, which is
// 5; 2.0 s at 2.5 per second sends at 0, 0.4 … 1.6, also 5. The trace's points 0.03 s apart give
// 0, 0.01, 0.02 and 0.03, so 4 with the last point included. Whichever limit comes first wins.
TEST(SendSession, StopsAtCountDurationOrTheEndOfTheTrace) {
    const FixedSpeed fixed(3000.0f);
    const CsvTrace trace({{0.0, 1000.0f}, {0.03, 4000.0f}}, false);
    const struct {
        const char* name;
        const SpeedSource& source;
        SessionSettings settings;
        std::uint64_t sent;
    } cases[] = {
        {"count", fixed, {100.0, 7, std::nullopt}, 7},
        {"duration", fixed, {100.0, std::nullopt, 0.05}, 5},
        {"duration at a slow rate", fixed, {2.5, std::nullopt, 2.0}, 5},
        {"count before duration", fixed, {100.0, 3, 1.0}, 3},
        {"duration before count", fixed, {10.0, 100, 0.3}, 3},
        {"trace end, last point included", trace, {100.0, std::nullopt, std::nullopt}, 4},
        {"count before trace end", trace, {100.0, 2, std::nullopt}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        RecordingPacer pacer;
        const SessionResult result = run(c.settings, c.source, sink, pacer);
        EXPECT_EQ(result.sent, c.sent);
        EXPECT_EQ(sink.packets.size(), c.sent);
        EXPECT_EQ(result.error, "");
    }
}

TEST(SendSession, FollowsAnAbsoluteScheduleAndStampsEachDatagramWithIt) {
    const DriveCycle drive;
    RecordingSink sink;
    RecordingPacer pacer;
    DatagramSettings datagram;
    datagram.topRpm = DriveCycle::limiterRpm;
    // 800 datagrams at 40 per second cover 20 s of the drive cycle.
    const SessionResult result = run({40.0, 800, std::nullopt}, drive, sink, pacer, datagram);  // two loops
    ASSERT_EQ(result.sent, 800u);
    float lowest = 1e9f, highest = 0.0f;
    std::uint64_t shiftLights = 0;
    for (std::size_t i = 0; i < sink.packets.size(); ++i) {
        // Datagram i is due at i/40 s from the start; 1/40 s is 25 ms, so its stamp at offset 0
        // must be i·25.
        const double t = i / 40.0;
        const EngineSample expected = drive.at(t);
        const std::uint8_t* p = sink.packets[i].data();
        ASSERT_EQ(sink.packets[i].size(), 96u);
        EXPECT_DOUBLE_EQ(pacer.deadlines[i], t);
        EXPECT_EQ(u32At(p + 0), i * 25u);  // milliseconds
        const float rpm = floatAt(p + 16);
        EXPECT_EQ(rpm, expected.rpm);
        EXPECT_EQ(p[10], outGaugeGear(expected.gear));
        EXPECT_EQ(floatAt(p + 48), expected.throttle);
        // The light is expected from 97 % of the limiter speed; offset 44 holds 1 while it is lit
        // and 0 otherwise.
        const bool shift = rpm >= 0.97f * DriveCycle::limiterRpm;
        EXPECT_EQ(u32At(p + 44), shift ? 1u : 0u) << "at " << rpm << " rpm";
        shiftLights += shift;
        lowest = std::min(lowest, rpm);
        highest = std::max(highest, rpm);
    }
    EXPECT_EQ(result.lowestRpm, lowest);
    EXPECT_EQ(result.highestRpm, highest);
    EXPECT_EQ(result.shiftLightOn, shiftLights);
    EXPECT_GT(shiftLights, 40u);  // at each shift and all through the limiter
}

// A false pacer ends the session with no error and only the datagrams already sent; a failed send
// ends it with the sink's message and the count before the failure.
TEST(SendSession, EndsEarlyOnAStopRequestOrAFailedSend) {
    const FixedSpeed fixed(2000.0f);
    {
        RecordingSink sink;
        RecordingPacer pacer;
        pacer.stopAfter = 4;
        const SessionResult result = run({100.0, std::nullopt, std::nullopt}, fixed, sink, pacer);
        EXPECT_EQ(result.sent, 4u);
        EXPECT_EQ(result.error, "");
    }
    {
        RecordingSink sink;
        RecordingPacer pacer;
        sink.failAfter = 2;
        const SessionResult result = run({100.0, 10, std::nullopt}, fixed, sink, pacer);
        EXPECT_EQ(result.sent, 2u);
        EXPECT_EQ(result.error, "network is down");
    }
}

// Real runs over loopback: a socket of the test's own on an ephemeral port.
TEST(SendSession, DatagramsArriveOverLoopbackInEitherFormat) {
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(receiver, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = 0;
    // Port 0 lets the system choose a free port; getsockname then reads back the one chosen, for
    // the sender to aim at.
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&local), &length), 0);
    const timeval patience{5, 0};  // only so a lost datagram fails the test instead of hanging it
    setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);

    const struct {
        const char* name;
        TelemetryFormat format;
        std::size_t size;
    } cases[] = {
        {"OutGauge", TelemetryFormat::outgauge, 96},
        {"Forza Sled", TelemetryFormat::forza, 232},
        {"Forza Motorsport 2023", TelemetryFormat::forza, 331},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UdpSender sender;
        std::string error;
        // 0x7F000001 is the loopback address in host byte order, as INADDR_LOOPBACK is; the port
        // read back is in network order, hence ntohs.
        ASSERT_TRUE(sender.open(0x7F000001u, ntohs(local.sin_port), error)) << error;
        const FixedSpeed fixed(3456.5f, 0.75f);
        std::atomic<bool> stop{false};
        // The stop flag is never set here, so the pacer runs the whole schedule of 5 at 100 per
        // second.
        SteadyPacer pacer(stop);
        DatagramSettings datagram;
        datagram.format = c.format;
        datagram.forzaSize = c.size;
        const SessionResult result = runSession({100.0, 5, std::nullopt}, datagram, fixed, sender, pacer);
        EXPECT_EQ(result.sent, 5u);
        EXPECT_EQ(result.error, "");

        // The engine speed is at 16 in both; the time at 0 in OutGauge, at 4 in Forza.
        const std::size_t timeAt = c.format == TelemetryFormat::forza ? 4 : 0;
        for (int i = 0; i < 5; ++i) {
            std::uint8_t buffer[400];
            const ssize_t got = recv(receiver, buffer, sizeof buffer, 0);
            ASSERT_EQ(got, static_cast<ssize_t>(c.size)) << "datagram " << i;
            EXPECT_EQ(floatAt(buffer + 16), 3456.5f);
            // At 100 per second datagram i is stamped i·10 ms.
            EXPECT_EQ(u32At(buffer + timeAt), static_cast<std::uint32_t>(i * 10));
            if (c.format == TelemetryFormat::outgauge) {
                EXPECT_EQ(floatAt(buffer + 48), 0.75f);  // the throttle
            }
        }
        std::uint8_t extra[400];
        // MSG_DONTWAIT makes recv return at once; a negative result means no sixth datagram was
        // waiting.
        EXPECT_LT(recv(receiver, extra, sizeof extra, MSG_DONTWAIT), 0);  // and no more than five
    }
    close(receiver);
}

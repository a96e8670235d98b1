// The OutGauge receiver, with real datagrams on the loopback.
#include "support/programFixture.h"
#include "support/udpPeer.h"
#include "telemetry/telemetryReceiver.h"

#include <cstring>

namespace {

const uint16_t PORT = 30000;

std::vector<unsigned char> bytes(size_t length, unsigned char fill)
{
    return std::vector<unsigned char>(length, fill);
}

}  // namespace

class ReceiverTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(udpPortIsFree(PORT))
            << "UDP port 127.0.0.1:30000 is held by another program; the receiver tests need it free";
    }

    // Starts the program and waits until its receiver waits for the first datagram.
    void startReceiving()
    {
        runCycles(1);
        ASSERT_TRUE(world->waitForReceives(1));
        ASSERT_NE(INVALID_SOCKET, process.receiveSocket);
    }

    // Sends a datagram and waits until the receiver has handled it and waits again.
    void deliver(const std::vector<unsigned char>& datagram)
    {
        size_t before = world->receives();
        ASSERT_TRUE(sendDatagram("127.0.0.1", PORT, datagram));
        ASSERT_TRUE(world->waitForReceives(before + 1)) << "the receiver did not come back for more";
    }

    SharedRpm published()
    {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.rpmLock, INFINITE));
        SharedRpm rpm = process.sharedRpm;
        ReleaseMutex(process.rpmLock);
        return rpm;
    }

    std::wstring shownRpm()
    {
        std::wstring line = statusText();
        return line.substr(line.rfind(L"RPM: "));
    }

    std::vector<std::wstring> messageTexts()
    {
        std::vector<std::wstring> texts;
        for (const auto& box : world->messageBoxes()) {
            EXPECT_EQ(L"OutGauge Error", box.caption);
            EXPECT_EQ(nullptr, box.owner);
            EXPECT_EQ((UINT)MB_ICONERROR, box.type);
            texts.push_back(box.text);
        }
        return texts;
    }
};

TEST_F(ReceiverTest, EachDatagramsEngineSpeedReachesTheNextCycle)
{
    const struct {
        const char* name;
        std::vector<unsigned char> datagram;
        float sent;
        const wchar_t* shown;
    } cases[] = {
        {"a whole packet", outGaugePacket(250.5f), 250.5f, L"RPM: 250.5"},
        {"below the floor", outGaugePacket(99.99f), 5000.0f, L"RPM: 5000"},
        {"at the floor", outGaugePacket(100.0f), 100.0f, L"RPM: 100"},
        {"a short one reads what the last one left", bytes(10, 0xEE), 100.0f, L"RPM: 100"},
        {"the red line", outGaugePacket(7500.0f), 7500.0f, L"RPM: 7500"},
    };
    attachWheel();
    startReceiving();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deliver(c.datagram);
        nextCycle();
        EXPECT_EQ(c.sent, lastSentRpm());
        EXPECT_EQ(c.shown, shownRpm());
    }
    EXPECT_TRUE(world->messageBoxes().empty());
}

TEST_F(ReceiverTest, AShortFirstDatagramReadsTheZerosOfTheFreshBuffer)
{
    attachWheel();
    startReceiving();
    deliver(bytes(12, 0xFF));
    EXPECT_EQ(0.0f, published());
    nextCycle();
    EXPECT_EQ(5000.0f, lastSentRpm());
}

// Without options the speed's four bytes come from the buffer whatever the
// length: an 18-byte datagram brings two of them and leaves the other two.
TEST_F(ReceiverTest, AShortDatagramMixesItsBytesWithWhatTheLastOneLeft)
{
    attachWheel();
    startReceiving();
    deliver(outGaugePacket(7500.0f));
    deliver(bytes(18, 0x11));
    std::vector<unsigned char> full = outGaugePacket(7500.0f);
    unsigned char mixed[4] = {0x11, 0x11, full[18], full[19]};
    float expected;
    memcpy(&expected, mixed, sizeof(expected));
    EXPECT_EQ(expected, published());
    nextCycle();
    EXPECT_EQ(expected, lastSentRpm());
}

TEST_F(ReceiverTest, AnEmptyDatagramEndsTheReceiverAndTheWheelKeepsTheLastSpeed)
{
    attachWheel();
    world->holdMessageBoxes(true);
    startReceiving();
    deliver(outGaugePacket(6200.0f));

    ASSERT_TRUE(sendDatagram("127.0.0.1", PORT, {}));
    ASSERT_TRUE(world->waitForMessageBoxes(1));
    EXPECT_EQ(std::vector<std::wstring>{L"Lost connection with LFS"}, messageTexts());
    EXPECT_FALSE(udpPortIsFree(PORT)) << "the socket is closed only once the message is dismissed";
    world->dismissMessageBox(0);
    ASSERT_TRUE(world->waitForThreadEnd(1));
    EXPECT_EQ((DWORD)-1, world->threads()[1].exitCode);
    EXPECT_TRUE(udpPortIsFree(PORT)) << "the socket is closed";

    ASSERT_TRUE(sendDatagram("127.0.0.1", PORT, outGaugePacket(1234.0f)));
    nextCycle();
    nextCycle();
    EXPECT_EQ(6200.0f, lastSentRpm());
    EXPECT_EQ(L"RPM: 6200", shownRpm());
    EXPECT_EQ(0, closeAndExit()) << "the window runs on";
}

TEST_F(ReceiverTest, AnOversizedDatagramIsAReceiveError)
{
    attachWheel();
    startReceiving();
    ASSERT_TRUE(sendDatagram("127.0.0.1", PORT, bytes(600, 0x42)));
    ASSERT_TRUE(world->waitForThreadEnd(1));
    EXPECT_EQ(std::vector<std::wstring>{L"Error when receiving OutGauge packets"}, messageTexts());
    EXPECT_EQ((DWORD)-1, world->threads()[1].exitCode);
}

TEST_F(ReceiverTest, OnlyTheLoopbackAddressAndItsPortAreHeard)
{
    attachWheel();
    startReceiving();
    ASSERT_TRUE(sendDatagram("127.0.0.2", PORT, outGaugePacket(2222.0f)));
    ASSERT_TRUE(sendDatagram("127.0.0.1", PORT + 1, outGaugePacket(3333.0f)));
    deliver(outGaugePacket(4444.0f));
    EXPECT_EQ(2u, world->receives()) << "one datagram received, and waiting for the next";
    EXPECT_EQ(4444.0f, published());
}

TEST_F(ReceiverTest, WhenThePortIsTakenTheProgramRunsOnWithTheFallbackSpeed)
{
    UdpPortHolder other(PORT);
    ASSERT_TRUE(other.holding());
    attachWheel();
    runCycles(3);
    ASSERT_TRUE(world->waitForThreadEnd(1));

    EXPECT_EQ((std::vector<std::wstring>{L"Could not bind socket", L"Error when receiving OutGauge packets"}),
              messageTexts());
    EXPECT_EQ(INVALID_SOCKET, process.receiveSocket);
    EXPECT_EQ(nullptr, process.rpmLock);
    for (const auto& escape : calls("Escape")) {
        float rpm;
        memcpy(&rpm, escape.inBuffer.data() + 8, sizeof(rpm));
        EXPECT_EQ(5000.0f, rpm);
    }
    EXPECT_EQ(0, closeAndExit());
    EXPECT_EQ(1, process.receiverRun.running) << "there was no lock to clear it under";
}

TEST_F(ReceiverTest, AfterAFailedBindTheReceiverLeavesTheClosedHandleAlone)
{
    // Another part of the process keeps Winsock started and makes a socket
    // between the failed set-up and the receiver's first receive: it gets
    // the freed handle number.
    UdpPortHolder other(PORT);
    WSADATA winsock;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &winsock));
    attachWheel();
    world->holdNewThreads(true);
    startProgram();
    ASSERT_TRUE(world->waitForThreads(2));
    SOCKET bystander = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(INVALID_SOCKET, bystander);

    world->holdNewThreads(false);
    ASSERT_TRUE(world->waitForThreadEnd(1)) << "the receiver waits on someone else's socket";
    EXPECT_EQ((std::vector<std::wstring>{L"Could not bind socket", L"Error when receiving OutGauge packets"}),
              messageTexts());
    EXPECT_EQ(0, closesocket(bystander)) << "the receiver closed someone else's socket";
    WSACleanup();
}

TEST_F(ReceiverTest, WinsockAndSocketFailuresAreReportedAndTheProgramRunsOn)
{
    const struct {
        const char* name;
        int wsaStartup;
        int socket;
        const wchar_t* message;
    } cases[] = {
        {"Winsock", WSASYSNOTREADY, 0, L"Could not initialize WinSock"},
        {"socket", 0, WSAEMFILE, L"Could not create socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshProcess();
        world->failures().wsaStartup = c.wsaStartup;
        world->failures().socket = c.socket;
        attachWheel();
        runCycles(2);
        ASSERT_TRUE(world->waitForThreadEnd(1));
        EXPECT_EQ((std::vector<std::wstring>{c.message, L"Error when receiving OutGauge packets"}), messageTexts());
        EXPECT_EQ(5000.0f, lastSentRpm());
        EXPECT_EQ(0, closeAndExit());
    }
}

TEST_F(ReceiverTest, AClearedRunFlagIsSeenAfterTheNextDatagram)
{
    attachWheel();
    world->keepThreadsAfterExit(true);
    startReceiving();
    EXPECT_EQ(0, closeAndExit());
    EXPECT_EQ(0, process.receiverRun.running);
    EXPECT_FALSE(world->threads()[1].ended) << "still waiting in its receive";

    ASSERT_TRUE(sendDatagram("127.0.0.1", PORT, outGaugePacket(3000.0f)));
    ASSERT_TRUE(world->waitForThreadEnd(1));
    EXPECT_TRUE(world->threads()[1].returned);
    EXPECT_EQ(0u, world->threads()[1].exitCode) << "the result of releasing Winsock";
    EXPECT_EQ(3000.0f, process.sharedRpm) << "the last datagram is published before the stop check";
    EXPECT_TRUE(udpPortIsFree(PORT));
    EXPECT_EQ(INVALID_SOCKET, socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) << "Winsock was released";
    EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());
    EXPECT_TRUE(world->messageBoxes().empty());
}

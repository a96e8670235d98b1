// The OutGauge receiver, with real datagrams on the loopback.
#include "support/gameDatagrams.h"
#include "support/programFixture.h"
#include "support/udpPeer.h"
#include "telemetry/telemetryReceiver.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

const uint16_t PORT = 30000;

std::vector<unsigned char> bytes(size_t length, unsigned char fill)
{
    return std::vector<unsigned char>(length, fill);
}

// A Forza Horizon Dash datagram of a race under way: IsRaceOn 1, EngineMaxRpm 8000 at 8,
// CurrentEngineRpm 6123 at 16.
Bytes forzaRacing()
{
    Bytes forza(324, 0);
    putU32(forza, 0, 1);
    putF32(forza, 8, 8000.0f);
    putF32(forza, 16, 6123.0f);
    return forza;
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

// Started with options the receiver hears the other formats and never gives
// up: the program's samples are watched through what it published.
class FormatsReceiverTest : public ProgramTest {
protected:
    void start(const std::wstring& options, bool realTime = false)
    {
        attachWheel();
        world->sleepForReal(realTime);
        world->setCommandLine(L"tachglow.exe " + options);
        if (realTime) {
            startProgram();
            ASSERT_TRUE(world->waitForReceives(1));
        } else {
            runCycles(1);
            ASSERT_TRUE(world->waitForReceives(1));
        }
    }

    DWORD publishedCount()
    {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.rpmLock, INFINITE));
        DWORD count = process.telemetry.datagrams;
        ReleaseMutex(process.rpmLock);
        return count;
    }

    TelemetrySample latest()
    {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.rpmLock, INFINITE));
        TelemetrySample sample = process.telemetry.sample;
        ReleaseMutex(process.rpmLock);
        return sample;
    }

    // Waits (up to 5 s) until `count` samples have been published.
    bool waitForPublished(DWORD count)
    {
        for (int i = 0; i < 500; ++i) {
            if (publishedCount() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Sends a datagram and waits until the receiver has handled it and waits again.
    void deliver(uint16_t port, const Bytes& datagram, const char* from = "127.0.0.1")
    {
        size_t before = world->receives();
        ASSERT_TRUE(sendDatagramFrom(from, "127.0.0.1", port, datagram));
        ASSERT_TRUE(world->waitForReceives(before + 1)) << "the receiver did not come back for more";
    }

    std::wstring lineEnd()
    {
        std::wstring line = statusText();
        return line.substr(line.rfind(L"RPM: "));
    }
};

// Each one is passed over and the next good one lights; no box, and the
// receiver goes on.
TEST_F(FormatsReceiverTest, WhatIsNotTheFormatsOrNotFromTheSenderIsSkipped)
{
    start(L"--telemetry codemasters --from 127.0.0.1");
    const struct {
        const char* name;
        Bytes datagram;
        const char* from;
    } skipped[] = {
        {"empty", Bytes(), "127.0.0.1"},
        {"larger than the buffer", Bytes(3000, 0x42), "127.0.0.1"},
        {"not the format's: an OutGauge packet", outGaugePacket(6200.0f), "127.0.0.1"},
        {"another packet kind", f1OtherPacket(2024, 2), "127.0.0.1"},
    };
    uint16_t rpm = 8000;
    for (const auto& c : skipped) {
        SCOPED_TRACE(c.name);
        DWORD before = publishedCount();
        deliver(20777, c.datagram, c.from);
        EXPECT_EQ(before, publishedCount());
        deliver(20777, f1Telemetry(2024, 3, ++rpm, 0));
        nextCycle();
        EXPECT_EQ((float)rpm, lastSentRpm());
        EXPECT_EQ(L"RPM: " + std::to_wstring(rpm) + L" Range: 4000-7500 (F1 2024)", lineEnd());
    }
    EXPECT_TRUE(world->messageBoxes().empty());
    EXPECT_EQ(0, closeAndExit());
}

// F1's two packet kinds arrive apart: the lights use the latest speed with the latest top speed.
TEST_F(FormatsReceiverTest, F1SpeedAndTopSpeedTogetherInTheRange)
{
    start(L"--telemetry codemasters --range auto");
    deliver(20777, f1Telemetry(2024, 21, 9090, 50));
    deliver(20777, f1Status(2024, 21, 13100, false));
    nextCycle();
    EXPECT_EQ(9090.0f, lastSentRpm());
    // 97 % of 13100 is 12707, and 70 % of that 8895.
    EXPECT_EQ(L"RPM: 9090 Range: 8895-12707 (F1 2024, 13100, from the game)", lineEnd());
    deliver(20777, f1Telemetry(2024, 21, 10500, 50));
    nextCycle();
    EXPECT_EQ(L"RPM: 10500 Range: 8895-12707 (F1 2024, 13100, from the game)", lineEnd());
    EXPECT_EQ(0, closeAndExit());
}

// auto: every format on its own port; the lights follow the game heard last,
// and a port that another program holds is named once while the rest work.
TEST_F(FormatsReceiverTest, AutoFollowsTheGameHeardLastAndNamesAHeldPortOnce)
{
    UdpPortHolder other(5300);
    ASSERT_TRUE(other.holding());
    start(L"--telemetry auto --range auto");
    std::vector<standin::MessageBoxRecord> boxes = world->messageBoxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Tachglow", boxes[0].caption);
    EXPECT_NE(std::wstring::npos, boxes[0].text.find(L"127.0.0.1:5300 (forza)")) << boxes[0].text.c_str();
    EXPECT_EQ(std::wstring::npos, boxes[0].text.find(L"30000")) << boxes[0].text.c_str();

    ASSERT_TRUE(sendDatagram("127.0.0.1", 30000, outGaugePacket(6200.0f)));
    ASSERT_TRUE(waitForPublished(1));
    nextCycle();
    EXPECT_EQ(L"RPM: 6200 Range: 4000-7500 (XRT)", lineEnd());

    ASSERT_TRUE(sendDatagram("127.0.0.1", 20777, f1Status(2023, 0, 12000, false)));
    ASSERT_TRUE(sendDatagram("127.0.0.1", 20777, f1Telemetry(2023, 0, 11000, 0)));
    ASSERT_TRUE(waitForPublished(3));
    nextCycle();
    EXPECT_EQ(L"RPM: 11000 Range: 8148-11640 (F1 2023, 12000, from the game)", lineEnd());

    ASSERT_TRUE(sendDatagram("127.0.0.1", 4444, outGaugePacket(5100.0f)));  // BeamNG's usual port
    ASSERT_TRUE(waitForPublished(4));
    nextCycle();
    EXPECT_EQ(L"RPM: 5100 Range: 4000-7500 (XRT)", lineEnd());

    ASSERT_TRUE(sendDatagram("127.0.0.1", 5606, pcars2Physics(559, 7000, 8000, 255)));
    ASSERT_TRUE(waitForPublished(5));
    nextCycle();
    EXPECT_EQ(L"RPM: 7000 Range: 5432-7760 (Automobilista 2, 8000, from the game)", lineEnd());
    EXPECT_EQ(1u, world->messageBoxes().size());
    EXPECT_EQ(0, closeAndExit());
}

// The program asks Assetto Corsa (here a stand-in on the loopback) for its
// telemetry, again every 2 s while the game is not there, and says goodbye.
TEST_F(FormatsReceiverTest, AssettoCorsaHandshakeUpdatesTheGameGoneAndBackAndGoodbye)
{
    auto game = std::make_unique<UdpEndpoint>(9996);
    ASSERT_TRUE(game->open());
    start(L"--telemetry ac", true);
    Bytes request;
    ASSERT_TRUE(game->receive(request, 5000)) << "no handshake";
    EXPECT_EQ(acRequest(0), request);
    ASSERT_TRUE(game->reply(acHandshakeReply("ks_ferrari_488_gt3")));
    ASSERT_TRUE(game->receive(request, 5000)) << "no subscription";
    EXPECT_EQ(acRequest(1), request);
    ASSERT_TRUE(game->reply(acUpdate(6043.0f, 1.0f, false)));
    ASSERT_TRUE(waitForPublished(2));
    EXPECT_EQ(6043.0f, latest().engineRpm);
    EXPECT_EQ("ks_ferrari_488_gt3", std::string((const char*)latest().car));

    // The game goes away; when it is back it is asked again.
    game.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    game = std::make_unique<UdpEndpoint>(9996);
    ASSERT_TRUE(game->open());
    ASSERT_TRUE(game->receive(request, 5000)) << "not asked again";
    EXPECT_EQ(acRequest(0), request);
    ASSERT_TRUE(game->reply(acHandshakeReply("ks_mazda_mx5_cup")));
    ASSERT_TRUE(game->receive(request, 5000));
    EXPECT_EQ(acRequest(1), request);
    ASSERT_TRUE(game->reply(acUpdate(5000.0f, 0.5f, true)));
    ASSERT_TRUE(waitForPublished(4));
    EXPECT_EQ("ks_mazda_mx5_cup", std::string((const char*)latest().car));
    EXPECT_TRUE(latest().shiftLight);
    for (int i = 0; i < 100 && statusText().find(L"(ks_mazda_mx5_cup)") == std::wstring::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(std::wstring::npos, statusText().find(L"(ks_mazda_mx5_cup)")) << statusText().c_str();

    EXPECT_EQ(0, closeAndExit());
    ASSERT_TRUE(game->receive(request, 5000)) << "no goodbye";
    EXPECT_EQ(acRequest(3), request);
    EXPECT_TRUE(world->messageBoxes().empty());
}

// Automobilista 2 broadcasts: pcars2 listens on every address unless --listen says otherwise.
TEST_F(FormatsReceiverTest, Pcars2ListensOnEveryAddressUnlessListenIsGiven)
{
    start(L"--telemetry pcars2 --off-after 5");
    EXPECT_FALSE(udpPortIsFree(5606)) << "0.0.0.0:5606 holds 127.0.0.1:5606 too";
    deliver(5606, pcars2Physics(538, 6100, 7400, 200), "127.0.0.2");
    deliver(5606, pcars2GameState(3));
    nextCycle();
    EXPECT_EQ(L"RPM: 0 Range: 4000-7500 (Project CARS 2, 7400) Off", lineEnd()) << "paused";
    deliver(5606, pcars2GameState(2));
    nextCycle();
    EXPECT_EQ(L"RPM: 6100 Range: 4000-7500 (Project CARS 2, 7400)", lineEnd());
    EXPECT_EQ(0, closeAndExit());

    freshProcess();
    start(L"--telemetry pcars2 --listen 127.0.0.2");
    EXPECT_TRUE(udpPortIsFree(5606)) << "127.0.0.1 is not listened on";
    ASSERT_TRUE(sendDatagram("127.0.0.2", 5606, pcars2Physics(559, 6100, 7400, 200)));
    ASSERT_TRUE(waitForPublished(1));
    EXPECT_EQ(6100.0f, latest().engineRpm);
    EXPECT_EQ(0, closeAndExit());
}

// Any other receive error is shown once, naming the format and the port; the
// socket is opened again a second later and the next datagram lights.
TEST_F(FormatsReceiverTest, AReceiveErrorIsShownOnceAndTheSocketOpensAgain)
{
    world->failures().receive = WSAENETDOWN;
    world->failures().receiveCount = 2;
    start(L"--telemetry forza", true);
    Bytes forza = forzaRacing();
    // Closed, then held again a second later (the check itself binds the port for a moment).
    auto waitUntilHeld = [&](bool held) {
        for (int i = 0; i < 500 && udpPortIsFree(5300) == held; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return udpPortIsFree(5300) != held;
    };
    for (int failure = 0; failure < 2; ++failure) {
        SCOPED_TRACE(failure);
        ASSERT_TRUE(sendDatagram("127.0.0.1", 5300, forza));
        ASSERT_TRUE(waitUntilHeld(false)) << "the socket was not closed";
        ASSERT_TRUE(waitUntilHeld(true)) << "the socket was not opened again";
    }
    ASSERT_TRUE(sendDatagram("127.0.0.1", 5300, forza));
    ASSERT_TRUE(waitForPublished(1));
    EXPECT_EQ(6123.0f, latest().engineRpm);
    std::vector<standin::MessageBoxRecord> boxes = world->messageBoxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Tachglow", boxes[0].caption);
    EXPECT_EQ(L"Error when receiving telemetry on 127.0.0.1:5300 (forza): Winsock error 10050.\n"
              L"The socket is opened again in a second.",
              boxes[0].text);
    EXPECT_EQ(0, closeAndExit());
}

// Windows answers a receive with WSAECONNRESET after a datagram of ours met a
// closed port (Assetto Corsa's handshake while the game is away): not a
// failure. No box, the socket stays open, and the next datagram lights.
TEST_F(FormatsReceiverTest, AConnectionResetIsSkippedWithoutABoxOrAReopening)
{
    world->failures().receive = WSAECONNRESET;
    world->failures().receiveCount = 2;
    start(L"--telemetry forza", true);
    Bytes forza = forzaRacing();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(sendDatagram("127.0.0.1", 5300, forza));
    ASSERT_TRUE(waitForPublished(1));
    EXPECT_EQ(6123.0f, latest().engineRpm);
    EXPECT_FALSE(udpPortIsFree(5300)) << "the socket was closed";
    EXPECT_TRUE(world->messageBoxes().empty());
    EXPECT_EQ(0, closeAndExit());
}

// One format whose port is held: named once, and the program runs on with the fallback speed.
TEST_F(FormatsReceiverTest, AHeldPortOfTheOnlyFormatIsNamedOnceAndTheWheelGetsTheFallback)
{
    UdpPortHolder other(20777);
    ASSERT_TRUE(other.holding());
    attachWheel();
    world->setCommandLine(L"tachglow.exe --telemetry codemasters");
    runCycles(3);
    ASSERT_TRUE(world->waitForThreadEnd(1));
    std::vector<standin::MessageBoxRecord> boxes = world->messageBoxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Tachglow", boxes[0].caption);
    EXPECT_EQ(L"Could not listen for telemetry:\n127.0.0.1:20777 (codemasters): another program holds the port",
              boxes[0].text);
    EXPECT_EQ(5000.0f, lastSentRpm());
    EXPECT_EQ(0, closeAndExit());
}

// An address this machine does not have is named as such, not as a held port.
TEST_F(FormatsReceiverTest, AnAddressNotThisMachinesIsNamedSo)
{
    attachWheel();
    world->setCommandLine(L"tachglow.exe --listen 10.9.9.9");
    runCycles(2);
    ASSERT_TRUE(world->waitForThreadEnd(1));
    std::vector<standin::MessageBoxRecord> boxes = world->messageBoxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Could not listen for telemetry:\n10.9.9.9:30000 (outgauge): the address is not this machine's",
              boxes[0].text);
    EXPECT_EQ(0, closeAndExit());
}

// --from names a console; the games on this machine (any 127.x sender) still count.
TEST_F(FormatsReceiverTest, FromLetsThisMachinesGamesThrough)
{
    start(L"--telemetry codemasters --listen 0.0.0.0 --from 192.168.1.50");
    for (const char* from : {"127.0.0.1", "127.0.0.2"}) {
        SCOPED_TRACE(from);
        DWORD before = publishedCount();
        deliver(20777, f1Telemetry(2024, 0, 9100, 0), from);
        EXPECT_EQ(before + 1, publishedCount());
    }
    EXPECT_EQ(0, closeAndExit());

    auto address = [](const char* text) { return (unsigned long)inet_addr(text); };
    const struct {
        const char* from;
        const char* sender;
        bool counts;
    } rule[] = {
        {"0.0.0.0", "192.168.1.7", true},        // no --from: anyone
        {"192.168.1.50", "192.168.1.50", true},  // the console
        {"192.168.1.50", "192.168.1.7", false},  // another machine
        {"192.168.1.50", "127.255.0.9", true},   // this machine, by any loopback address
        {"127.0.0.1", "10.0.0.127", false},      // 127 as the last byte is no loopback
    };
    for (const auto& r : rule) {
        unsigned long from = strcmp(r.from, "0.0.0.0") == 0 ? 0 : address(r.from);
        EXPECT_EQ(r.counts, senderCounts(from, address(r.sender))) << r.from << " " << r.sender;
    }
}

// OutSim (64 or 68 bytes) is often sent to the OutGauge port: with options
// it is not OutGauge and lights nothing; LFS's 92 bytes and 96 are read.
TEST_F(FormatsReceiverTest, WithOptionsADatagramUnder92BytesOnTheOutGaugePortIsSkipped)
{
    start(L"--telemetry outgauge");
    const struct {
        size_t length;
        bool read;
    } cases[] = {{64, false}, {68, false}, {91, false}, {92, true}, {96, true}};
    float rpm = 3000.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes datagram = outGaugePacket(++rpm);
        datagram.resize(c.length);
        DWORD before = publishedCount();
        deliver(30000, datagram);
        EXPECT_EQ(before + (c.read ? 1 : 0), publishedCount());
    }
    EXPECT_EQ(0, closeAndExit());
}

// The options through the running program: real datagrams on the loopback,
// the escape records the wheel gets and the status line, cycle by cycle on
// the test world's clock (50 ms a cycle).
#include "support/gameDatagrams.h"
#include "support/programFixture.h"
#include "support/udpPeer.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

struct EscapeRecord {
    uint32_t size, version;
    float currentRpm, firstLightRpm, redLineRpm;
    bool operator==(const EscapeRecord& o) const { return memcmp(this, &o, sizeof(*this)) == 0; }
};

void PrintTo(const EscapeRecord& r, std::ostream* os)
{
    *os << "{" << r.size << ", " << r.version << ", " << r.currentRpm << ", " << r.firstLightRpm << ", "
        << r.redLineRpm << "}";
}

EscapeRecord record(float current, float first = 4000.0f, float red = 7500.0f)
{
    return EscapeRecord{20, 1, current, first, red};
}

std::vector<unsigned char> withCar(std::vector<unsigned char> packet, const char* car)
{
    memset(&packet[4], 0, 4);
    memcpy(&packet[4], car, strnlen(car, 4));
    return packet;
}

// Forza Horizon's Dash: IsRaceOn 0, EngineMaxRpm 8, CurrentEngineRpm 16, CarOrdinal 212.
std::vector<unsigned char> forzaPacket(int32_t raceOn, float maxRpm, float rpm, int32_t carOrdinal = 0)
{
    std::vector<unsigned char> bytes(324, 0);
    memcpy(&bytes[0], &raceOn, 4);
    memcpy(&bytes[8], &maxRpm, 4);
    memcpy(&bytes[16], &rpm, 4);
    memcpy(&bytes[212], &carOrdinal, 4);
    return bytes;
}

}  // namespace

class OptionsCycleTest : public ProgramTest {
protected:
    // Starts the program with `options` and runs its first cycle, with its receiver waiting.
    void start(const std::wstring& options)
    {
        attachWheel();
        world->setCommandLine(L"tachglow.exe " + options);
        runCycles(1);
        ASSERT_TRUE(world->waitForReceives(1));
        ASSERT_NE(INVALID_SOCKET, process.receiveSocket) << "the receiver is not set up";
    }

    void deliver(const std::vector<unsigned char>& datagram, const char* address = "127.0.0.1",
                 uint16_t port = 30000)
    {
        size_t before = world->receives();
        ASSERT_TRUE(sendDatagram(address, port, datagram));
        ASSERT_TRUE(world->waitForReceives(before + 1)) << "the receiver did not come back for more";
    }

    std::vector<EscapeRecord> records()
    {
        std::vector<EscapeRecord> sent;
        for (const auto& call : calls("Escape")) {
            EscapeRecord r = {};
            EXPECT_EQ(20u, call.inBuffer.size());
            memcpy(&r, call.inBuffer.data(), std::min(sizeof(r), call.inBuffer.size()));
            sent.push_back(r);
        }
        return sent;
    }

    // The records of the next `count` cycles.
    std::vector<EscapeRecord> nextRecords(size_t count)
    {
        size_t before = records().size();
        for (size_t i = 0; i < count; ++i)
            nextCycle();
        std::vector<EscapeRecord> all = records();
        return std::vector<EscapeRecord>(all.begin() + before, all.end());
    }

    // Closes the window and lets the update thread run on at its own pace to
    // the end of its loop, where it hands over what it learned for the
    // red-lines file.
    int closeAfterLastCycle()
    {
        world->sleepForReal(true);
        world->releaseSleep();
        world->closeWindow(process.mainWindow);
        return exitCode();
    }

    std::wstring lineEnd()
    {
        std::wstring line = statusText();
        return line.substr(line.rfind(L"RPM: "));
    }
};

TEST_F(OptionsCycleTest, PortAndListenChooseWhereTelemetryIsTaken)
{
    ASSERT_TRUE(udpPortIsFree(30000) && udpPortIsFree(4444));
    start(L"--port 4444");
    EXPECT_TRUE(udpPortIsFree(30000)) << "the program holds the plain port too";
    EXPECT_FALSE(udpPortIsFree(4444));
    deliver(withCar(outGaugePacket(6200.0f), "XRT"), "127.0.0.1", 4444);
    nextCycle();
    EXPECT_EQ(L"RPM: 6200 Range: 4000-7500 (XRT)", lineEnd());
    // With an option given, a datagram too short to hold a speed is passed over.
    deliver(std::vector<unsigned char>(10, 0xFF), "127.0.0.1", 4444);
    nextCycle();
    EXPECT_EQ(L"RPM: 6200 Range: 4000-7500 (XRT)", lineEnd());
    EXPECT_EQ(0, closeAndExit());

    freshProcess();
    start(L"--listen 127.0.0.2");
    EXPECT_TRUE(udpPortIsFree(30000)) << "127.0.0.1:30000 is held: the program listens on the loopback as well";
    deliver(outGaugePacket(3100.0f), "127.0.0.2", 30000);
    nextCycle();
    EXPECT_EQ(3100.0f, lastSentRpm());
    EXPECT_EQ(0, closeAndExit());
}

TEST_F(OptionsCycleTest, ARangeGoesIntoEveryEscapeRecord)
{
    start(L"--range 6000-8500");
    EXPECT_EQ(std::vector<EscapeRecord>({record(5000.0f, 6000.0f, 8500.0f)}), records());
    EXPECT_EQ(L"RPM: 5000 Range: 6000-8500", lineEnd());
    deliver(outGaugePacket(7250.5f));
    EXPECT_EQ(std::vector<EscapeRecord>({record(7250.5f, 6000.0f, 8500.0f)}), nextRecords(1));
}

TEST_F(OptionsCycleTest, TheLearnedRedLineReachesTheWheelAndTheLine)
{
    start(L"--range auto");
    // The limiter held at full throttle for 250 ms, a datagram each cycle.
    std::vector<unsigned char> limiter = withCar(outGaugePacket(7927.8f), "XRT");
    float full = 1.0f;
    memcpy(&limiter[48], &full, 4);
    for (int i = 0; i < 6; ++i) {
        deliver(limiter);
        nextCycle();
    }
    EscapeRecord last = records().back();
    EXPECT_NEAR(7690.0f, last.redLineRpm, 0.5f);
    EXPECT_NEAR(5383.0f, last.firstLightRpm, 0.5f);
    EXPECT_EQ(L"RPM: 7927.8 Range: 5383-7690 (XRT, learned)", lineEnd());
}

// A folder of the test's own for the red-lines file, removed afterwards.
struct StateFolder {
    std::string path;
    StateFolder()
    {
        char pattern[] = "/tmp/tachglow-program-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~StateFolder() { (void)system(("rm -rf '" + path + "'").c_str()); }
    std::wstring file() const { return std::wstring(path.begin(), path.end()) + L"/tachglow/red-lines"; }
    std::string text() const
    {
        std::ifstream in(path + "/tachglow/red-lines", std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

TEST_F(OptionsCycleTest, ACarFromTheRedLinesFileIsLitWithItsRangeFromTheFirstDatagram)
{
    StateFolder folder;
    ASSERT_EQ(0, mkdir((folder.path + "/tachglow").c_str(), 0755));
    std::ofstream(folder.path + "/tachglow/red-lines") << "outgauge \"XRT\" top=7927.8\n"
                                                       << "outgauge \"FBM\" shift=8000 hand\n";
    start(L"--range auto --red-lines " + folder.file());
    deliver(outGaugePacket(6000.0f));
    EscapeRecord first = nextRecords(1).at(0);
    EXPECT_EQ(6000.0f, first.currentRpm);
    EXPECT_NEAR(7690.0f, first.redLineRpm, 0.5f);
    EXPECT_NEAR(5383.0f, first.firstLightRpm, 0.5f);
    EXPECT_EQ(L"RPM: 6000 Range: 5383-7690 (XRT, learned)", lineEnd());
    deliver(withCar(outGaugePacket(6000.0f), "FBM"));
    EXPECT_EQ(std::vector<EscapeRecord>({record(6000.0f, 5600.0f, 8000.0f)}), nextRecords(1));
    EXPECT_EQ(L"RPM: 6000 Range: 5600-8000 (FBM, set by hand)", lineEnd());
    EXPECT_EQ(0, closeAfterLastCycle());
    EXPECT_EQ("outgauge \"XRT\" top=7927.8\noutgauge \"FBM\" shift=8000 hand\n", folder.text())
        << "nothing changed, nothing written";
}

TEST_F(OptionsCycleTest, WhatARunLearnedIsInTheRedLinesFileAfterIt)
{
    StateFolder folder;  // its tachglow folder is made by the program
    start(L"--range=auto --red-lines=" + folder.file());
    std::vector<unsigned char> limiter = withCar(outGaugePacket(7600.0f), "XRT");
    float full = 1.0f;
    memcpy(&limiter[48], &full, 4);
    for (int i = 0; i < 6; ++i) {
        deliver(limiter);
        nextCycle();
    }
    EXPECT_EQ(0, closeAfterLastCycle());
    std::string text = folder.text();
    EXPECT_EQ('#', text[0]) << text;
    EXPECT_NE(std::string::npos, text.find("\noutgauge \"XRT\" top=7600\n")) << text;

    // --red-lines none keeps nothing.
    freshProcess();
    StateFolder none;
    setenv("XDG_STATE_HOME", none.path.c_str(), 1);
    start(L"--range auto --red-lines none");
    for (int i = 0; i < 6; ++i) {
        deliver(limiter);
        nextCycle();
    }
    EXPECT_EQ(0, closeAfterLastCycle());
    EXPECT_EQ("", none.text());
}

// F1 names no car: each keeps its own shift point under its top speed, and
// has it again in the next run; a hand-set line for one is used as it is.
TEST_F(OptionsCycleTest, EachF1CarKeepsItsOwnShiftPointAcrossARestart)
{
    StateFolder folder;
    const std::wstring options = L"--telemetry codemasters --range auto --red-lines " + folder.file();
    start(options);
    // Two cars one after the other: each its car status, then a pull through
    // the gears with the game's rev lights full from its shift point on.
    const struct {
        uint16_t maxRpm, shift;
    } cars[] = {{13000, 11800}, {12000, 10900}};
    for (const auto& car : cars) {
        deliver(f1Status(2024, 3, car.maxRpm, false), "127.0.0.1", 20777);
        nextCycle();
        for (int rpm = car.shift - 1000; rpm <= car.shift + 300; rpm += 100) {
            deliver(f1Telemetry(2024, 3, (uint16_t)rpm, rpm >= car.shift ? 100 : 80), "127.0.0.1", 20777);
            nextCycle();
        }
    }
    EXPECT_EQ(L"RPM: 11200 Range: 7630-10900 (F1 2024, 12000, shift light)", lineEnd());
    EXPECT_EQ(0, closeAfterLastCycle());
    std::string text = folder.text();
    EXPECT_NE(std::string::npos, text.find("\ncodemasters \"F1 2024, 13000\" top=13000 shift=11800\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\ncodemasters \"F1 2024, 12000\" top=12000 shift=10900\n")) << text;
    std::ofstream(folder.path + "/tachglow/red-lines", std::ios::app) << "codemasters \"F1 2024, 14000\" shift=12500 hand\n";

    freshProcess();
    start(options);
    const struct {
        uint16_t maxRpm;
        const wchar_t* line;
    } again[] = {
        {13000, L"RPM: 9000 Range: 8260-11800 (F1 2024, 13000, shift light)"},
        {12000, L"RPM: 9000 Range: 7630-10900 (F1 2024, 12000, shift light)"},
        {14000, L"RPM: 9000 Range: 8750-12500 (F1 2024, 14000, set by hand)"},
    };
    for (const auto& car : again) {
        deliver(f1Status(2024, 3, car.maxRpm, false), "127.0.0.1", 20777);
        deliver(f1Telemetry(2024, 3, 9000, 50), "127.0.0.1", 20777);
        nextCycle();
        EXPECT_EQ(car.line, lineEnd());
    }
}

// Forza names no car either: its number in the game's list does, so a line set by hand holds for it.
TEST_F(OptionsCycleTest, ForzaCarsAreKnownByTheirNumberInTheGamesList)
{
    StateFolder folder;
    ASSERT_EQ(0, mkdir((folder.path + "/tachglow").c_str(), 0755));
    std::ofstream(folder.path + "/tachglow/red-lines") << "forza \"car 2345\" shift=7000 hand\n"
                                                       << "forza \"car 871\" top=9000 hand\n";
    start(L"--telemetry forza --range auto --red-lines " + folder.file());
    deliver(forzaPacket(1, 8000.0f, 6000.0f, 2345), "127.0.0.1", 5300);
    nextCycle();
    EXPECT_EQ(L"RPM: 6000 Range: 4900-7000 (car 2345, set by hand)", lineEnd());
    deliver(forzaPacket(1, 9500.0f, 6000.0f, 871), "127.0.0.1", 5300);
    nextCycle();
    EXPECT_EQ(L"RPM: 6000 Range: 6111-8730 (car 871, set by hand)", lineEnd());
    deliver(forzaPacket(1, 8000.0f, 6000.0f, 12), "127.0.0.1", 5300);
    nextCycle();
    EXPECT_EQ(L"RPM: 6000 Range: 5432-7760 (car 12, from the game)", lineEnd());
}

TEST_F(OptionsCycleTest, FlashSendsTheRedLineAndZeroInTurn)
{
    start(L"--flash --range 5000-7000");
    deliver(outGaugePacket(6900.0f));
    EXPECT_EQ(std::vector<EscapeRecord>({record(6900.0f, 5000.0f, 7000.0f)}), nextRecords(1));
    deliver(outGaugePacket(7100.0f));
    std::vector<EscapeRecord> expected = {record(7000.0f, 5000.0f, 7000.0f), record(7000.0f, 5000.0f, 7000.0f),
                                          record(0.0f, 5000.0f, 7000.0f),    record(0.0f, 5000.0f, 7000.0f),
                                          record(7000.0f, 5000.0f, 7000.0f), record(7000.0f, 5000.0f, 7000.0f),
                                          record(0.0f, 5000.0f, 7000.0f)};
    EXPECT_EQ(expected, nextRecords(7));
    EXPECT_EQ(L"RPM: 0 Range: 5000-7000 (XRT)", lineEnd());

    // The game's shift light blinks them too, below the red line. The blink
    // under way first ends its period.
    deliver(outGaugePacket(6000.0f));
    EXPECT_EQ(std::vector<EscapeRecord>({record(0.0f, 5000.0f, 7000.0f), record(6000.0f, 5000.0f, 7000.0f)}),
              nextRecords(2));
    std::vector<unsigned char> shift = outGaugePacket(6000.0f);
    uint32_t showLights = 0x1;
    memcpy(&shift[44], &showLights, 4);
    deliver(shift);
    std::vector<EscapeRecord> blink = nextRecords(4);
    EXPECT_EQ(record(7000.0f, 5000.0f, 7000.0f), blink[0]);
    EXPECT_EQ(record(0.0f, 5000.0f, 7000.0f), blink[2]);
}

TEST_F(OptionsCycleTest, OffAfterPutsTheLightsOutUntilTheNextDatagram)
{
    start(L"--off-after 0.2");
    deliver(outGaugePacket(4500.0f));
    // Stamped at the first cycle's time: 200 ms later it is quiet.
    std::vector<EscapeRecord> expected = {record(4500.0f), record(4500.0f), record(4500.0f), record(0.0f),
                                          record(0.0f)};
    EXPECT_EQ(expected, nextRecords(5));
    EXPECT_EQ(L"RPM: 0 Range: 4000-7500 (XRT) Off", lineEnd());
    deliver(outGaugePacket(2500.0f));
    EXPECT_EQ(std::vector<EscapeRecord>({record(2500.0f)}), nextRecords(1));
    EXPECT_EQ(L"RPM: 2500 Range: 4000-7500 (XRT)", lineEnd());
}

TEST_F(OptionsCycleTest, ForzaOnItsOwnPortWithItsRedLineAndItsMenus)
{
    ASSERT_TRUE(udpPortIsFree(5300));
    start(L"--telemetry forza --range auto --off-after 10");
    EXPECT_TRUE(udpPortIsFree(30000));
    EXPECT_FALSE(udpPortIsFree(5300));
    deliver(forzaPacket(1, 8000.0f, 6123.0f), "127.0.0.1", 5300);
    EXPECT_EQ(std::vector<EscapeRecord>({record(6123.0f, 5432.0f, 7760.0f)}), nextRecords(1));
    EXPECT_EQ(L"RPM: 6123 Range: 5432-7760 (Forza Horizon, from the game)", lineEnd());
    deliver(forzaPacket(0, 8000.0f, 850.0f), "127.0.0.1", 5300);
    EXPECT_EQ(std::vector<EscapeRecord>({record(0.0f, 5432.0f, 7760.0f)}), nextRecords(1));
    EXPECT_EQ(L"RPM: 0 Range: 5432-7760 (Forza Horizon, from the game) Off", lineEnd());
    deliver(std::vector<unsigned char>(19, 1), "127.0.0.1", 5300);  // not Forza data
    deliver(forzaPacket(1, 8000.0f, 3000.0f), "127.0.0.1", 5300);
    EXPECT_EQ(std::vector<EscapeRecord>({record(3000.0f, 5432.0f, 7760.0f)}), nextRecords(1));
}

// The options at their default values do what no options do, record for
// record and line for line; only the range field is added to the line, and
// once the game has sent data a speed below 100 rpm (engine off) lights nothing.
TEST_F(OptionsCycleTest, EveryOptionAtItsDefaultChangesNothing)
{
    // As LFS sends it without its id; shorter ones are not OutGauge with options.
    std::vector<unsigned char> speedOnly = outGaugePacket(5100.0f);
    speedOnly.resize(92);
    std::vector<std::vector<unsigned char>> trace = {
        outGaugePacket(250.5f), outGaugePacket(99.99f), withCar(outGaugePacket(7600.0f), "FBM"), speedOnly,
        outGaugePacket(-3.0f), outGaugePacket(100.0f), outGaugePacket(12000.0f)};

    struct Run {
        std::vector<EscapeRecord> records;
        std::vector<std::wstring> lines;
    };
    auto run = [&](const std::wstring& options) {
        freshProcess();
        start(options);
        for (const auto& datagram : trace) {
            deliver(datagram);
            nextCycle();
        }
        Run r{records(), statusTexts()};
        EXPECT_EQ(0, closeAndExit());
        return r;
    };
    Run plain = run(L"");
    Run defaults = run(L"--telemetry outgauge --port 30000 --listen 127.0.0.1 --range 4000-7500 --wheel g27");
    // The trace's 99.99 and -3 rpm.
    const size_t engineOff[] = {2, 5};
    for (size_t i : engineOff) {
        ASSERT_LT(i, plain.records.size());
        EXPECT_EQ(record(5000.0f), plain.records[i]);
        plain.records[i] = record(0.0f);
        plain.lines[i].replace(plain.lines[i].find(L"RPM: 5000"), 9, L"RPM: 0");
    }
    EXPECT_EQ(plain.records, defaults.records);
    ASSERT_EQ(plain.lines.size(), defaults.lines.size());
    for (size_t i = 0; i < plain.lines.size(); ++i) {
        std::wstring line = defaults.lines[i];
        size_t range = line.find(L" Range: 4000-7500");
        ASSERT_NE(std::wstring::npos, range) << i;
        EXPECT_EQ(plain.lines[i], line.substr(0, range)) << i;
    }
    EXPECT_EQ(std::wstring::npos, plain.lines.back().find(L"Range"));
}

// One option alone, as one argument, counts as options: the line carries the
// range field and a datagram too short for a speed is passed over.
TEST_F(OptionsCycleTest, OneOptionAloneCounts)
{
    for (const wchar_t* option : {L"--flash", L"--range=auto"}) {
        SCOPED_TRACE(std::wstring(option).c_str());
        freshProcess();
        start(option);
        deliver(withCar(outGaugePacket(3200.0f), "XRT"));
        deliver(std::vector<unsigned char>(10, 0xFF));
        nextCycle();
        EXPECT_EQ(L"RPM: 3200 Range: 4000-7500 (XRT)", lineEnd());
        EXPECT_EQ(3200.0f, lastSentRpm());
        EXPECT_EQ(0, closeAndExit());
    }
}

// The shared-memory games through the running Linux program: the test writes
// the files a bridge writes into /dev/shm (in a folder of its own, given to
// the stand-in as its root), and the wheel's escape records must carry the
// game's speed; a frame being written, a pause, an unknown layout and a game
// that goes away and comes back. The program sleeps for real here: the
// receiver polls every 10 ms beside the 50 ms update cycle.
#include "support/programFixture.h"
#include "support/sharedMemoryViews.h"
#include "telemetry/mappingWait.h"
#include "telemetry/sharedMemory/mappingLayouts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

using namespace views;

namespace {

bool eventually(const std::function<bool()>& ready, int limitMs = 10000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

class SharedMemoryProgramTest : public ProgramTest {
protected:
    SharedMemoryProgramTest()
    {
        char folder[] = "/tmp/tachglow-shm-XXXXXX";
        if (mkdtemp(folder))
            root = folder;
        mkdir((root + "/dev").c_str(), 0700);
        mkdir((root + "/dev/shm").c_str(), 0700);
    }
    ~SharedMemoryProgramTest() override
    {
        world.reset();
        process = ProcessState{};
        if (root.size() > 5)
            system(("rm -rf '" + root + "'").c_str());
    }

    void start(const std::wstring& options)
    {
        world->setFileMappingRoot(root);
        world->sleepForReal(true);
        world->keepLastTexts(4);
        attachWheel();
        world->setCommandLine(L"tachglow.exe " + options);
        startProgram();
        ASSERT_TRUE(world->waitForSleeps(1));
    }

    // Written in place, as a bridge writes: the reader's view sees it.
    void write(const std::string& name, const Bytes& bytes)
    {
        int file = open((root + "/dev/shm/" + name).c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(file, 0);
        ASSERT_EQ((ssize_t)bytes.size(), pwrite(file, bytes.data(), bytes.size(), 0));
        close(file);
    }

    void remove(const std::string& name) { unlink((root + "/dev/shm/" + name).c_str()); }

    // The escape records sent so far, as (current, first, red).
    struct Record {
        float current, first, red;
    };
    std::vector<Record> records()
    {
        std::vector<Record> sent;
        for (const auto& call : calls("Escape")) {
            Record r = {};
            if (call.inBuffer.size() == 20)
                memcpy(&r, call.inBuffer.data() + 8, sizeof(r));
            sent.push_back(r);
        }
        return sent;
    }

    bool lit(float rpm)
    {
        return eventually([&] { return lastSentRpm() == rpm; });
    }

    std::string root;
};

TEST_F(SharedMemoryProgramTest, EachGameLightsTheWheelWithItsSpeed)
{
    struct Case {
        const wchar_t* name;
        std::vector<std::pair<std::string, Bytes>> files;
        float rpm;
    };
    IRacingFrame iracing;
    iracing.rpm = 10900.0f;
    iracing.reversed = true;
    AssettoFrame assetto;
    LmuFrame lmuFrame;
    RFactor2Frame rf2;
    rf2.player.rpm = 6800.0;
    RaceRoomFrame r3e;
    r3e.layout = 0;  // 2.16
    Case cases[] = {
        {L"iracing", {{"IRSDKMemMapFileName", views::iRacing(iracing)}}, 10900.0f},
        {L"assetto",
         {{"acpmf_physics", assettoPhysics(assetto)}, {"acpmf_graphics", assettoGraphics(assetto)},
          {"acpmf_static", assettoStatic(assetto)}},
         7000.0f},
        {L"ams2", {{"$pcars2$", pcars2(Pcars2Frame())}}, 6500.0f},
        {L"raceroom", {{"$R3E", raceRoom(r3e)}}, (float)(600.0f * (60.0f / 6.28318530718f))},
        {L"lmu", {{"LMU_Data", lmu(lmuFrame)}, {"LMU_SharedMemoryLockData", Bytes(8, 0)}}, 7200.0f},
        {L"rfactor2",
         {{"$rFactor2SMMP_Telemetry$", rFactor2Telemetry(rf2)}, {"$rFactor2SMMP_Scoring$", rFactor2Scoring(rf2)}},
         6800.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        freshProcess();
        system(("rm -f '" + root + "/dev/shm/'*").c_str());
        for (const auto& file : c.files)
            write(file.first, file.second);
        start(std::wstring(L"--telemetry ") + c.name + L" --off-after 5");
        EXPECT_TRUE(lit(c.rpm)) << "last sent " << lastSentRpm();
        EXPECT_TRUE(world->messageBoxes().empty());
        // What the range and the flash take beside the speed, as published.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.rpmLock, INFINITE));
        TelemetrySample published = process.telemetry.sample;
        ReleaseMutex(process.rpmLock);
        EXPECT_TRUE(published.raceOn);
        EXPECT_STREQ(std::string(c.name, c.name + wcslen(c.name)).c_str(), published.source);
        if (std::wstring(c.name) == L"iracing") {
            EXPECT_FLOAT_EQ(13000.0f, published.topRpm);
            EXPECT_FLOAT_EQ(10560.0f, published.firstLightRpm);
            EXPECT_FLOAT_EQ(11057.0f, published.shiftRpm);
            EXPECT_FLOAT_EQ(11473.0f, published.allLightsRpm);
            EXPECT_FLOAT_EQ(11629.0f, published.blinkRpm);
        } else if (std::wstring(c.name) == L"raceroom") {
            EXPECT_NEAR(750.0f * 60.0f / 6.28318530718f, published.shiftRpm, 0.1f);
        }
        closeAndExit();
    }
}

TEST_F(SharedMemoryProgramTest, AutoFindsTheGameThatIsThere)
{
    write("$pcars2$", pcars2(Pcars2Frame()));
    start(L"--telemetry auto --off-after 5");
    EXPECT_TRUE(lit(6500.0f)) << "last sent " << lastSentRpm();
}

TEST_F(SharedMemoryProgramTest, AFrameBeingWrittenPausesAndAGameThatComesBack)
{
    start(L"--telemetry ams2 --off-after 5");
    // No game yet: looked for about once a second, nothing lit from it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(6500.0f, lastSentRpm());

    Pcars2Frame frame;
    frame.sequence = 2;
    write("$pcars2$", pcars2(frame));
    ASSERT_TRUE(lit(6500.0f));

    // The game is writing (odd): its half-written speed is never lit.
    Pcars2Frame writing = frame;
    writing.sequence = 3, writing.rpm = 9999.0f;
    write("$pcars2$", pcars2(writing));
    size_t before = records().size();
    ASSERT_TRUE(eventually([&] { return records().size() >= before + 6; }));
    for (const Record& r : records())
        EXPECT_NE(9999.0f, r.current);

    // Paused: not racing, the lights go out.
    Pcars2Frame paused = frame;
    paused.sequence = 4, paused.gameState = 3, paused.rpm = 5100.0f;
    write("$pcars2$", pcars2(paused));
    EXPECT_TRUE(lit(0.0f)) << "last sent " << lastSentRpm();
    Pcars2Frame replay = frame;
    replay.sequence = 6, replay.gameState = 6;
    frame.sequence = 8, frame.rpm = 6600.0f;
    write("$pcars2$", pcars2(frame));
    ASSERT_TRUE(lit(6600.0f));
    write("$pcars2$", pcars2(replay));
    EXPECT_TRUE(lit(0.0f));

    // The game ends and starts again: a new file, its counter from the start.
    remove("$pcars2$");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Pcars2Frame again;
    again.sequence = 2, again.rpm = 4321.0f;
    write("$pcars2$", pcars2(again));
    EXPECT_TRUE(lit(4321.0f)) << "last sent " << lastSentRpm();
    EXPECT_TRUE(world->messageBoxes().empty());
}

// Another bridge starting with O_TRUNC shrinks the file under the program's
// view: the program runs on, sees zeros (the game gone), puts the lights out
// and finds the game again when its file is written anew.
TEST_F(SharedMemoryProgramTest, AFileTruncatedWhileReadLetsTheProgramRunOn)
{
    Pcars2Frame frame;
    frame.sequence = 2;
    write("$pcars2$", pcars2(frame));
    start(L"--telemetry ams2 --off-after 1");
    ASSERT_TRUE(lit(6500.0f));

    ASSERT_EQ(0, truncate((root + "/dev/shm/$pcars2$").c_str(), 0));
    EXPECT_TRUE(lit(0.0f)) << "last sent " << lastSentRpm();
    size_t before = records().size();
    EXPECT_TRUE(eventually([&] { return records().size() >= before + 6; }));

    // Written anew (a fresh view: the old one's pages are zeros for good).
    frame.sequence = 4, frame.rpm = 5900.0f;
    write("$pcars2$", pcars2(frame));
    EXPECT_TRUE(lit(5900.0f)) << "last sent " << lastSentRpm();
    EXPECT_TRUE(world->messageBoxes().empty());
}

TEST_F(SharedMemoryProgramTest, RaceRoomOfAnUnknownVersionIsNamedOnceAndNotRead)
{
    RaceRoomFrame frame;
    Bytes unknown = raceRoom(frame);
    put32(unknown, RACEROOM_VERSION_MINOR, 9);
    write("$R3E", unknown);
    start(L"--telemetry raceroom --off-after 5");
    ASSERT_TRUE(eventually([&] { return world->messageBoxes().size() == 1; }));
    EXPECT_NE(std::wstring::npos, world->messageBoxes()[0].text.find(L"version 3.9"));
    // Looked at again each second, and named no more.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(1u, world->messageBoxes().size());
    write("$R3E", raceRoom(frame));
    EXPECT_TRUE(lit((float)(600.0f * (60.0f / 6.28318530718f))));
}

TEST_F(SharedMemoryProgramTest, LmusBusyLockSkipsTheFrame)
{
    LmuFrame frame;
    write("LMU_Data", lmu(frame));
    Bytes busy(8, 0);
    put32(busy, 4, 1);
    write("LMU_SharedMemoryLockData", busy);
    start(L"--telemetry lmu --off-after 5");
    size_t before = records().size();
    ASSERT_TRUE(eventually([&] { return records().size() >= before + 6; }));
    EXPECT_NE(7200.0f, lastSentRpm()) << "read while the game held its lock";
    write("LMU_SharedMemoryLockData", Bytes(8, 0));
    EXPECT_TRUE(lit(7200.0f));
}

// The waiting note's timing: after 5 s without the mappings, once a wait,
// and again once the game has come and gone.
TEST(MappingWaitTest, OnceAWaitAndAgainAfterTheGameHasComeAndGone)
{
    const struct {
        DWORD at;
        bool present;
        bool due;
    } trace[] = {
        {0, false, false},     {4999, false, false}, {5000, false, true},  {5010, false, false},
        {60000, false, false}, {60010, true, false}, {70000, true, false}, {70010, false, false},
        {75009, false, false}, {75010, false, true}, {99999, false, false},
    };
    MappingWait wait;
    for (const auto& t : trace)
        EXPECT_EQ(t.due, mappingWaitNoteDue(wait, t.present, 0xFFFFF000u + t.at)) << "at " << t.at;
}

// Standard error into a file of the test's own for as long as it lives,
// read at any moment with no gap in which a line could slip past.
class StandardErrorFile {
public:
    StandardErrorFile()
    {
        char name[] = "/tmp/tachglow-stderr-XXXXXX";
        int file = mkstemp(name);
        path_ = name;
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~StandardErrorFile()
    {
        fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        unlink(path_.c_str());
    }
    std::string text() const
    {
        std::ifstream file(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
    int saved_ = -1;
};

// A game asked for by name with no mapping (no game, no bridge) is named on
// standard error after 5 s, once, with the file waited for.
TEST_F(SharedMemoryProgramTest, AGameThatIsNotThereIsNamedOnceOnStandardError)
{
    const std::string note =
        "Tachglow: waiting for iRacing's shared memory (/dev/shm/IRSDKMemMapFileName): start the game; under "
        "Proton, start tachglow-bridge.exe beside it (see the README)\n";
    std::string told;
    {
        StandardErrorFile errors;
        auto started = std::chrono::steady_clock::now();
        start(L"--telemetry iracing");
        std::this_thread::sleep_for(std::chrono::milliseconds(4000));
        std::string early = errors.text();
        // Judged only when this thread really looked before 5 s had passed: a
        // busy machine that held it up longer makes the look say nothing.
        if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(4900)) {
            EXPECT_EQ(std::string::npos, early.find("waiting for")) << "too soon: " << early;
        }
        EXPECT_TRUE(eventually([&] { return errors.text().find(note) != std::string::npos; }, 20000));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        told = errors.text();
    }
    size_t first = told.find(note);
    ASSERT_NE(std::string::npos, first) << told;
    EXPECT_EQ(std::string::npos, told.find("waiting for", first + note.size())) << "told twice: " << told;
    EXPECT_TRUE(world->messageBoxes().empty());
    EXPECT_EQ(0, closeAndExit());
}

// auto with no game at all: the missing mappings are looked for once a
// second, so the receiver's wait is entered a few times in 2 s, not every
// 10 ms (a busy machine only makes it fewer).
TEST_F(SharedMemoryProgramTest, AutoWithNoGameWakesOnlyAsOftenAsItMust)
{
    start(L"--telemetry auto");
    ASSERT_TRUE(eventually([&] { return world->receives() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t before = world->receives();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    size_t woken = world->receives() - before;
    EXPECT_LE(woken, 8u) << "woken " << woken << " times in 2 s";
    EXPECT_GE(woken, 1u) << "the mappings are still looked for";
    EXPECT_EQ(0, closeAndExit());
}

// The Linux program run as a user runs it, on a fake sysfs and device tree:
// real stop signals sent to the running process, a standard output nobody
// reads, two identical wheels with the one in use unplugged and plugged back.
// The game is real OutGauge datagrams on 127.0.0.1:30000.
//
// TACHGLOW_UNREAD_SECONDS sets how long standard output is left unread (5 by
// default; `tachglow | (sleep 120; cat)` is TACHGLOW_UNREAD_SECONDS=120: the
// pipe is full from the start either way, so only the length of the run changes).
#include "fakeSysfs.h"
#include "support/udpPeer.h"
#include "waitFor.h"

#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

const char* const WHEEL = "0003:046D:C29B.0003";
const std::string ALL_LIT = "1 1 1 1 1";
const std::string ALL_OUT = "0 0 0 0 0";
const int E_FAIL_LOW_BYTE = 0x05;  // a process's exit status keeps the low byte of E_FAIL

void sendRpm(float rpm)
{
    sendDatagram("127.0.0.1", 30000, outGaugePacket(rpm));
}

// The game sends `rpm` until the wheel shows `lights`.
bool lightsFollow(const FakeTree& tree, const std::string& hid, float rpm, const std::string& lights)
{
    return waitFor([&] {
        sendRpm(rpm);
        return tree.lights(hid) == lights;
    });
}

class RunningProgram {
public:
    // Standard output goes to `out` (a pipe's end, or /dev/null when -1), or
    // with `terminal` to a terminal whose other end is put in `terminal`;
    // standard error to `errors` (a pipe's end), or a file when -1. `options`
    // follow the tree's root; `stateHome` is its XDG_STATE_HOME when given.
    RunningProgram(const FakeTree& tree, int out = -1, int* terminal = nullptr, int errorsTo = -1,
                   const std::vector<std::string>& options = {}, const std::string& stateHome = "")
    {
        std::vector<const char*> arguments = {TACHGLOW_ON_TREE, tree.root().c_str()};
        for (const std::string& option : options)
            arguments.push_back(option.c_str());
        arguments.push_back(nullptr);
        errors_ = tree.root() + "/stderr.txt";
        pid_ = terminal ? forkpty(terminal, nullptr, nullptr, nullptr) : fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            if (!terminal)
                dup2(out >= 0 ? out : null, STDOUT_FILENO);
            int errors = errorsTo >= 0 ? errorsTo : open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(errors, STDERR_FILENO);
            // Not the tree's ends of its event nodes: the kernel's are not the reader's.
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            if (!stateHome.empty())
                setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
            execv(TACHGLOW_ON_TREE, (char* const*)arguments.data());
            _exit(127);
        }
    }
    ~RunningProgram()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void signal(int number) { kill(pid_, number); }
    pid_t pid() const { return pid_; }

    // The wait status once it has ended; -1 if it does not end.
    int waitForEnd()
    {
        int status = -1;
        bool done = waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
        ended_ = done;
        return done ? status : -1;
    }

    std::string errors() const
    {
        std::ifstream file(errors_);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string errors_;
};

}  // namespace

// Closing the terminal window (SIGHUP), Ctrl+\ (SIGQUIT), Ctrl+C and SIGTERM
// all put the lights out; SIGHUP and SIGQUIT end with the code a shell
// reports for them, SIGINT and SIGTERM with the program's own, as before.
TEST(LinuxProgramRun, EveryStopSignalPutsTheLightsOutAndEndsWithItsCode)
{
    const struct {
        int signal;
        int exitCode;
    } cases[] = {{SIGINT, 0}, {SIGTERM, 0}, {SIGHUP, 129}, {SIGQUIT, 131}};
    for (const auto& c : cases) {
        FakeTree tree;
        tree.addHid(WHEEL, "G27 Racing Wheel", 5);
        RunningProgram program(tree);
        ASSERT_TRUE(lightsFollow(tree, WHEEL, 7500.0f, ALL_LIT)) << program.errors();

        program.signal(c.signal);
        int status = program.waitForEnd();
        ASSERT_TRUE(WIFEXITED(status)) << strsignal(c.signal) << ", status " << status;
        EXPECT_EQ(c.exitCode, WEXITSTATUS(status)) << strsignal(c.signal);
        EXPECT_EQ(ALL_OUT, tree.lights(WHEEL)) << strsignal(c.signal);
    }
}

// `tachglow | less` left alone: the pipe is full before the program writes a
// line. The lights keep following the game, and SIGTERM still ends it.
TEST(LinuxProgramRun, AStandardOutputNobodyReadsDoesNotFreezeTheLights)
{
    const char* setting = getenv("TACHGLOW_UNREAD_SECONDS");
    double unreadSeconds = setting ? atof(setting) : 5.0;
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    std::string filler(4096, 'f');
    while (write(ends[1], filler.data(), filler.size()) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);

    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    RunningProgram program(tree, ends[1]);
    close(ends[1]);

    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(unreadSeconds);
    int changes = 0;
    do {
        ASSERT_TRUE(lightsFollow(tree, WHEEL, 7500.0f, ALL_LIT)) << "after " << changes << " changes";
        ASSERT_TRUE(lightsFollow(tree, WHEEL, 4000.0f, "1 0 0 0 0")) << "after " << changes << " changes";
        changes += 2;
    } while (std::chrono::steady_clock::now() < end);

    program.signal(SIGTERM);
    int status = program.waitForEnd();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(ALL_OUT, tree.lights(WHEEL));
    close(ends[0]);
    RecordProperty("light changes while unread", changes);
}

// `tachglow 2>&1 | less` left alone, with a wheel whose LEDs never come: the
// note on them comes due while standard error takes nothing. The status line
// keeps following the game.
TEST(LinuxProgramRun, AStandardErrorNobodyReadsDoesNotFreezeTheStatusLine)
{
    int errors[2], out[2];
    ASSERT_EQ(0, pipe(errors));
    ASSERT_EQ(0, pipe(out));
    fcntl(errors[1], F_SETFL, O_NONBLOCK);
    std::string filler(4096, 'f');
    while (write(errors[1], filler.data(), filler.size()) > 0) {
    }
    fcntl(errors[1], F_SETFL, 0);
    fcntl(out[0], F_SETFL, O_NONBLOCK);

    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5, GAME_CONTROLLER, false);
    RunningProgram program(tree, out[1], nullptr, errors[1]);
    close(out[1]);
    close(errors[1]);

    std::string status;
    auto shows = [&](float rpm) {
        std::string wanted = "RPM: " + std::to_string((int)rpm) + "\n";
        return waitFor([&] {
            sendRpm(rpm);
            char buffer[4096];
            for (ssize_t got; (got = read(out[0], buffer, sizeof(buffer))) > 0;)
                status.append(buffer, (size_t)got);
            return status.find(wanted) != std::string::npos;
        });
    };
    ASSERT_TRUE(shows(4000.0f)) << status;
    // Past the LEDs' grace the note on them is due, whatever the machine's pace.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (float rpm : {5000.0f, 6000.0f, 7000.0f})
        ASSERT_TRUE(shows(rpm)) << status;

    program.signal(SIGTERM);
    int ended = program.waitForEnd();
    ASSERT_TRUE(WIFEXITED(ended)) << "status " << ended;
    EXPECT_EQ(0, WEXITSTATUS(ended));
    close(out[0]);
    close(errors[0]);
}

// `tachglow | head -n 3`: the reader has gone, so every write meets a closed
// pipe. That ends no program with its lights left on: they keep following the
// game, and SIGTERM puts them out.
TEST(LinuxProgramRun, AStandardOutputWhoseReaderHasGoneDoesNotEndItWithTheLightsOn)
{
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    close(ends[0]);

    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    RunningProgram program(tree, ends[1]);
    close(ends[1]);

    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(lightsFollow(tree, WHEEL, 7500.0f, ALL_LIT)) << program.errors();
        ASSERT_TRUE(lightsFollow(tree, WHEEL, 4000.0f, "1 0 0 0 0")) << program.errors();
    }
    program.signal(SIGTERM);
    int status = program.waitForEnd();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(ALL_OUT, tree.lights(WHEEL));
}

// The same on a terminal stopped with Ctrl+S: flow control holds every
// write to it, and the lights keep following the game.
TEST(LinuxProgramRun, ATerminalStoppedWithCtrlSDoesNotFreezeTheLights)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    int terminal = -1;
    RunningProgram program(tree, -1, &terminal);
    ASSERT_GE(terminal, 0);
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    ASSERT_TRUE(lightsFollow(tree, WHEEL, 7500.0f, ALL_LIT)) << program.errors();
    ASSERT_EQ(1, write(terminal, "\x13", 1));  // Ctrl+S

    // Far more status lines than a terminal's buffer holds.
    for (int change = 0; change < 100; ++change) {
        ASSERT_TRUE(lightsFollow(tree, WHEEL, 4000.0f, "1 0 0 0 0")) << "after " << change << " changes";
        ASSERT_TRUE(lightsFollow(tree, WHEEL, 7500.0f, ALL_LIT)) << "after " << change << " changes";
        char drained[4096];
        while (read(terminal, drained, sizeof(drained)) > 0) {
        }
    }

    program.signal(SIGTERM);
    int status = program.waitForEnd();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(ALL_OUT, tree.lights(WHEEL));
    close(terminal);
}

// Two identical wheels on two ports. The one in use is unplugged: the other
// one stays dark; plugged back into its port, it lights again.
TEST(LinuxProgramRun, TheUnpluggedWheelIsTakenUpAgainAndTheIdenticalOneIsNeverLit)
{
    const char* const other = "0003:046D:C29B.0005";
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    tree.setIdentity(WHEEL, "G27 Racing Wheel", "usb-0000:00:14.0-2/input0");
    tree.addHid(other, "G27 Racing Wheel", 6);
    tree.setIdentity(other, "G27 Racing Wheel", "usb-0000:00:14.0-1/input0");
    RunningProgram program(tree);
    ASSERT_TRUE(lightsFollow(tree, WHEEL, 7500.0f, ALL_LIT)) << program.errors();
    EXPECT_EQ(ALL_OUT, tree.lights(other));

    tree.unplug(WHEEL);
    // Long enough for several rescans (every half second).
    for (int i = 0; i < 100; ++i) {
        sendRpm(7500.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(ALL_OUT, tree.lights(other)) << "the identical wheel is not taken in its place";

    const char* const back = "0003:046D:C29B.0008";
    tree.addHid(back, "G27 Racing Wheel", 7);
    tree.setIdentity(back, "G27 Racing Wheel", "usb-0000:00:14.0-2/input0");
    ASSERT_TRUE(lightsFollow(tree, back, 7500.0f, ALL_LIT)) << program.errors();
    EXPECT_EQ(ALL_OUT, tree.lights(other));

    program.signal(SIGTERM);
    int status = program.waitForEnd();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(ALL_OUT, tree.lights(back));
}

// The wheel asked for is missing: the text speaks of no Windows driver, and
// when a wheel the program knows by name is plugged in, a line says which
// and what to type, on the plain start too.
TEST(LinuxProgramRun, AWheelNotFoundNamesTheKnownWheelThatIsPluggedIn)
{
    const struct {
        std::vector<std::string> options;
        const char* attached;  // a HID name, or null
        const char* told;
    } cases[] = {
        {{}, "0003:046D:C266.0001",
         "G27 not found: G27 wheel not found. Is the device connected and set to native mode?\n"
         "A G923 is plugged in: start Tachglow with --wheel g923.\n"},
        {{"--wheel", "g923"}, "0003:046D:C24F.0002",
         "G923 not found: G923 wheel not found. Is the device connected?\n"
         "A G29 is plugged in: start Tachglow with --wheel g29.\n"},
        {{"--wheel", "g29"}, nullptr,
         "G29 not found: G29 wheel not found. Is the device connected and set to native mode?\n"},
        {{"--wheel=0eb7:0e03"}, "0003:046D:C29B.0003",
         "Wheel not found: No controller 0eb7:0e03 found. Is the device connected?\n"
         "A G27 is plugged in: start Tachglow with --wheel g27.\n"},
    };
    for (const auto& c : cases) {
        FakeTree tree;
        if (c.attached)
            tree.addHid(c.attached, "Racing Wheel", 5);
        RunningProgram program(tree, -1, nullptr, -1, c.options);
        int status = program.waitForEnd();
        ASSERT_TRUE(WIFEXITED(status)) << c.told;
        EXPECT_EQ((int)(E_FAIL_LOW_BYTE), WEXITSTATUS(status)) << c.told;
        EXPECT_EQ(c.told, program.errors());
    }
}

// One wheel, two programs: the user unit runs one, the user starts a second
// by hand. The second never touches the lights while the first holds the
// wheel, says so in its status line and once on standard error, and takes
// the wheel when the first ends, however it ends: the kernel lets go of a
// killed program's hold. The second has no telemetry (the first holds the
// port), so it lights its 5000 rpm fallback.
TEST(LinuxProgramRun, ASecondProgramLeavesTheWheelToTheFirstAndTakesItWhenTheFirstEnds)
{
    for (int ending : {SIGTERM, SIGKILL}) {
        FakeTree tree;
        tree.addHid(WHEEL, "G27 Racing Wheel", 5);
        RunningProgram first(tree);
        ASSERT_TRUE(lightsFollow(tree, WHEEL, 7500.0f, ALL_LIT)) << first.errors();

        int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        for (int light = 1; light <= 5; ++light)
            ASSERT_GE(inotify_add_watch(watch, tree.brightnessFile(WHEEL, light).c_str(), IN_MODIFY | IN_CLOSE_WRITE),
                      0);
        int out[2];
        ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
        std::string errorsPath = tree.root() + "/second-stderr.txt";
        int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        RunningProgram second(tree, out[1], nullptr, errors);
        close(out[1]);
        close(errors);
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        std::string statusLines;
        auto readStatus = [&] {
            char buffer[4096];
            ssize_t got;
            while ((got = read(out[0], buffer, sizeof(buffer))) > 0)
                statusLines.append(buffer, (size_t)got);
        };
        auto secondErrors = [&] {
            std::ifstream file(errorsPath);
            return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        };
        std::string note = "Tachglow: G27 Racing Wheel is in use by another program (process " +
                           std::to_string(first.pid()) + "), which holds it exclusively";
        ASSERT_TRUE(waitFor([&] {
            sendRpm(7500.0f);
            readStatus();
            return statusLines.find("Acq error: Access denied") != std::string::npos &&
                   secondErrors().find(note) != std::string::npos;
        })) << statusLines << "\n" << secondErrors();
        // Some more cycles of the second while the first holds the wheel.
        for (int i = 0; i < 25; ++i) {
            sendRpm(7500.0f);
            readStatus();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        char events[4096];
        EXPECT_LT(read(watch, events, sizeof(events)), 0) << "the second program wrote a brightness file";
        EXPECT_EQ(ALL_LIT, tree.lights(WHEEL));
        EXPECT_NE(std::string::npos, statusLines.find("Poll error: Not acquired Acq error: Access denied Send RPM "
                                                      "error: 80040205"))
            << statusLines;
        std::string told = secondErrors();
        EXPECT_EQ(told.find(note), told.rfind(note)) << "said more than once:\n" << told;

        first.signal(ending);
        first.waitForEnd();
        EXPECT_TRUE(waitFor([&] {
            readStatus();
            return tree.lights(WHEEL) == "1 1 0 0 0";
        })) << strsignal(ending) << ": " << tree.lights(WHEEL) << "\n" << secondErrors();

        second.signal(SIGTERM);
        int status = second.waitForEnd();
        ASSERT_TRUE(WIFEXITED(status)) << strsignal(ending);
        EXPECT_EQ(ALL_OUT, tree.lights(WHEEL)) << strsignal(ending);
        close(watch);
    }
}

// A new user's first evening with --range auto: neither the red-lines file
// nor its folder is there. The first car learned is written at once, the
// folders made; a car learned 2 s before the end (within the 10 s between
// two writes) is written as the program ends, whichever stop signal ends it.
TEST(LinuxProgramRun, TheFirstRunMakesTheRedLinesFolderAndTheEndWritesWhatWasLearnedLast)
{
    for (int stop : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(stop));
        FakeTree tree;
        tree.addHid(WHEEL, "G27 Racing Wheel", 5);
        const std::string stateHome = tree.root() + "/state";  // not there yet
        const std::string file = stateHome + "/tachglow/red-lines";
        int out[2];
        ASSERT_EQ(0, pipe(out));
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        RunningProgram program(tree, out[1], nullptr, -1, {"--range", "auto"}, stateHome);
        close(out[1]);

        std::string shown;
        auto readShown = [&] {
            char buffer[4096];
            for (ssize_t got; (got = read(out[0], buffer, sizeof(buffer))) > 0;)
                shown.append(buffer, (size_t)got);
        };
        // The car on its limiter at full throttle, a datagram every 20 ms, until the line says it is learned.
        auto learn = [&](const char* car, float rpm, const std::string& range) {
            std::vector<unsigned char> limiter = outGaugePacket(rpm);
            memcpy(&limiter[4], car, 4);
            float full = 1.0f;
            memcpy(&limiter[48], &full, 4);
            return waitFor([&] {
                sendDatagram("127.0.0.1", 30000, limiter);
                readShown();
                return shown.find(range) != std::string::npos;
            });
        };
        auto fileText = [&] {
            std::ifstream in(file);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };

        ASSERT_TRUE(learn("XRT", 7600.0f, "Range: 5160-7372 (XRT, learned)")) << shown << program.errors();
        ASSERT_TRUE(waitFor([&] { return fileText().find("outgauge \"XRT\" top=7600\n") != std::string::npos; }))
            << "the first car learned is not written: " << program.errors();
        ASSERT_TRUE(learn("FBM", 9200.0f, "Range: 6247-8924 (FBM, learned)")) << shown << program.errors();
        std::this_thread::sleep_for(std::chrono::seconds(2));

        program.signal(stop);
        int status = program.waitForEnd();
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        std::string text = fileText();
        EXPECT_NE(std::string::npos, text.find("outgauge \"XRT\" top=7600\n")) << text;
        EXPECT_NE(std::string::npos, text.find("outgauge \"FBM\" top=9200\n")) << text;
        EXPECT_EQ("", program.errors());
        close(out[0]);
    }
}

// The red-lines file with the Linux program run as a user runs it, on a fake
// tree: two programs learning at once into one file, and what the program
// says of the file on standard error (the cause in words, the path in UTF-8,
// a bad line once until it changes). Real OutGauge datagrams, each program on
// its own port, a datagram every 30 ms: each update cycle (50 ms) takes the
// latest, so a hold is seen as one whichever datagrams reach the learner.
#include "fakeSysfs.h"
#include "support/udpPeer.h"
#include "waitFor.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program on the tree with `options`, its standard error in a file of its own.
class Program {
public:
    Program(const FakeTree& tree, const std::string& name, const std::vector<std::string>& options)
    {
        errors_ = tree.root() + "/" + name + ".stderr";
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            std::vector<const char*> argv = {TACHGLOW_ON_TREE, tree.root().c_str()};
            for (const std::string& option : options)
                argv.push_back(option.c_str());
            argv.push_back(nullptr);
            execv(TACHGLOW_ON_TREE, (char* const*)argv.data());
            _exit(127);
        }
    }
    ~Program()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void stop() { kill(pid_, SIGTERM); }
    // The exit code once it has ended, -1 if it does not end.
    int waitForEnd()
    {
        int status = -1;
        ended_ = waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
        return ended_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string errors() const { return fileText(errors_); }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string errors_;
};

// An OutGauge datagram of `car` at full throttle.
std::vector<unsigned char> fullThrottle(const char* car, float rpm)
{
    std::vector<unsigned char> packet = outGaugePacket(rpm);
    memset(&packet[4], 0, 4);
    memcpy(&packet[4], car, strnlen(car, 4));
    float full = 1.0f;
    memcpy(&packet[48], &full, 4);
    return packet;
}

}  // namespace

// Program A learns the XRT while program B learns the FBM, into one file; each
// writes as soon as it learned, and both once more as they end together.
TEST(RedLinesRun, TwoProgramsWithOneFileEndWithBothCars)
{
    FakeTree tree;
    tree.addHid("0003:046D:C29B.0003", "G27 Racing Wheel", 5);
    tree.addHid("0003:046D:C24F.0004", "G29 Driving Force Racing Wheel", 6);
    std::filesystem::create_directories(tree.root() + "/dev/shm");  // where the programs' shared lock lives
    std::string file = tree.root() + "/state/red-lines";
    Program a(tree, "a", {"--port", "30001", "--range", "auto", "--red-lines", file, "--wheel", "g27"});
    Program b(tree, "b", {"--port", "30002", "--range", "auto", "--red-lines", file, "--wheel", "g29"});
    // 600 ms on the limiter, both cars at once.
    for (int i = 0; i < 20; ++i) {
        sendDatagram("127.0.0.1", 30001, fullThrottle("XRT", 7600.0f + (i % 2) * 20.0f));
        sendDatagram("127.0.0.1", 30002, fullThrottle("FBM", 9000.0f + (i % 2) * 20.0f));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // A lift, then each on a higher limiter, so that both write again as they end.
    for (int i = 0; i < 6; ++i) {
        sendDatagram("127.0.0.1", 30001, outGaugePacket(5000.0f));
        sendDatagram("127.0.0.1", 30002, outGaugePacket(5000.0f));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    for (int i = 0; i < 20; ++i) {
        sendDatagram("127.0.0.1", 30001, fullThrottle("XRT", 7700.0f));
        sendDatagram("127.0.0.1", 30002, fullThrottle("FBM", 9100.0f));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    a.stop();
    b.stop();
    EXPECT_EQ(0, a.waitForEnd()) << a.errors();
    EXPECT_EQ(0, b.waitForEnd()) << b.errors();
    std::string text = fileText(file);
    EXPECT_NE(std::string::npos, text.find("\noutgauge \"XRT\" top=7700\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\noutgauge \"FBM\" top=9100\n")) << text;
    EXPECT_EQ("", a.errors() + b.errors());
}

// The path as the user wrote it, in UTF-8; the cause in the C library's words;
// a line that cannot be read named with what is wrong in it, once until it changes.
TEST(RedLinesRun, MessagesOnStandardErrorInWordsAndUtf8AndABadLineOnce)
{
    FakeTree tree;
    tree.addHid("0003:046D:C29B.0003", "G27 Racing Wheel", 5);
    std::string folder = tree.root() + "/Grüße";
    std::filesystem::create_directories(folder);
    std::string file = folder + "/red-lines";
    std::ofstream(file) << "outgauge \"XRT\" top=7600\noutgauge \"FBM\" shift=75OO\n";
    const std::string note = "Tachglow: in " + file +
                             ", line 2: \"75OO\" is not a number; it is kept as it is (lines that cannot be read: 1)";
    const struct {
        const char* run;
        const char* secondLine;  // the file's, before the run
        const char* note;        // in the note, or null for none
    } runs[] = {
        {"the first run", "outgauge \"FBM\" shift=75OO", "line 2: \"75OO\" is not a number"},
        {"a second run, the line as it was", "outgauge \"FBM\" shift=75OO", nullptr},
        {"the line changed", "outgauge \"FBM\" shift=7SOO", "line 2: \"7SOO\" is not a number"},
        {"the line mended", "outgauge \"FBM\" shift=7500", nullptr},
        {"the same fault made again", "outgauge \"FBM\" shift=7SOO", "line 2: \"7SOO\" is not a number"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.run);
        std::ofstream(file) << "outgauge \"XRT\" top=7600\n" << r.secondLine << "\n";
        Program program(tree, "told", {"--range", "auto", "--red-lines", file});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        program.stop();
        EXPECT_EQ(0, program.waitForEnd());
        std::string errors = program.errors();
        if (r.note)
            EXPECT_NE(std::string::npos, errors.find(r.note)) << errors;
        else
            EXPECT_EQ(std::string::npos, errors.find("line 2")) << errors;
    }
    // The whole note, the path as it was given.
    std::ofstream(file) << "outgauge \"XRT\" top=7600\noutgauge \"FBM\" shift=75OO\n";
    Program once(tree, "told", {"--range", "auto", "--red-lines", file});
    EXPECT_TRUE(waitFor([&] { return once.errors().find(note + "\n") != std::string::npos; })) << once.errors();
    once.stop();
    EXPECT_EQ(0, once.waitForEnd());

    // A folder where the file should be: the cause in words.
    Program folderAsFile(tree, "folder", {"--range", "auto", "--red-lines", folder});
    EXPECT_TRUE(waitFor([&] { return folderAsFile.errors().find("Is a directory") != std::string::npos; }))
        << folderAsFile.errors();
    folderAsFile.stop();
    EXPECT_EQ(0, folderAsFile.waitForEnd());
    EXPECT_NE(std::string::npos,
              folderAsFile.errors().find("Tachglow: cannot read the red lines in " + folder +
                                         ": Is a directory; learning goes on, and the file is left as it is"))
        << folderAsFile.errors();
}

// A write that fails (the new file's name taken by a folder for a while) keeps
// what was learned: once the cause is gone, the car is written, at the latest
// as the program ends.
TEST(RedLinesRun, AFailedWriteIsTriedAgainAndTheCarIsWrittenAtTheEnd)
{
    FakeTree tree;
    tree.addHid("0003:046D:C29B.0003", "G27 Racing Wheel", 5);
    std::filesystem::create_directories(tree.root() + "/dev/shm");
    std::string folder = tree.root() + "/state";
    std::filesystem::create_directories(folder);
    std::string file = folder + "/red-lines";
    std::filesystem::create_directories(file + ".new");
    Program a(tree, "a", {"--port", "30003", "--range", "auto", "--red-lines", file});
    for (int i = 0; i < 20; ++i) {
        sendDatagram("127.0.0.1", 30003, fullThrottle("XRT", 7600.0f));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_TRUE(waitFor([&] { return a.errors().find("cannot write") != std::string::npos; })) << a.errors();
    std::filesystem::remove(file + ".new");
    for (int i = 0; i < 10; ++i) {
        sendDatagram("127.0.0.1", 30003, outGaugePacket(3000.0f));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    a.stop();
    EXPECT_EQ(0, a.waitForEnd()) << a.errors();
    std::string text = fileText(file);
    EXPECT_NE(std::string::npos, text.find("outgauge \"XRT\" top=")) << "file: [" << text << "]\nerrors: " << a.errors();
}

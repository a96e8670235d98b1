// The Linux program against the floor, in one run: both light the same fake
// wheel (a sysfs and device tree in a temporary folder, its LED files real
// files), fed the same datagrams on 127.0.0.1:30000. For each: the time from
// start to its first LED write, its CPU over a stretch without telemetry and
// one with 100 datagrams a second, its resident memory, and the delay from a
// datagram to the LED write it causes. Then the program with --cycle 10
// against the floor writing on each datagram ("each"), fed 60 datagrams a
// second, and both on F1's full stream: 10 packets of mixed kinds at a 60 Hz
// send rate (600 datagrams a second, 1,000 to 1,352 bytes each) on port
// 20777, the program with --telemetry codemasters, the floor with "f1".
//
// The machine is shared, so every figure is taken in ROUNDS rounds (default
// 3), program and floor one after the other, the order swapped each round;
// SECONDS (default 10) is each stretch's whole length, split over the rounds.
// CPU is the total over the rounds, start-up and memory the median, the
// delays pooled. The load average is printed before and after.
//
//     linux-product-bench PROGRAM FLOOR [SECONDS [ROUNDS]]
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
typedef std::chrono::steady_clock Clock;

namespace {

const char* const HID = "0003:046D:C29B.0001";

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
}

// A G27 as the kernel shows it: HID device, input device with an X axis,
// evdev node (a FIFO whose writing end this process holds), five RPM LEDs.
class WheelTree {
public:
    WheelTree()
    {
        char pattern[] = "/tmp/tachglow-bench-XXXXXX";
        root_ = mkdtemp(pattern);
        std::string hid = root_ + "/sys/bus/hid/devices/" + HID;
        fs::create_directories(hid + "/input/input10/event5");
        fs::create_directories(hid + "/input/input10/capabilities");
        writeFile(hid + "/uevent", "HID_NAME=G27 Racing Wheel\n");
        writeFile(hid + "/input/input10/capabilities/ev", "1b\n");
        writeFile(hid + "/input/input10/capabilities/abs", "30003\n");
        fs::create_directories(root_ + "/dev/input");
        std::string node = root_ + "/dev/input/event5";
        mkfifo(node.c_str(), 0644);
        writer_ = open(node.c_str(), O_RDWR | O_NONBLOCK);
        ledFolder_ = hid + "/leds";
        for (int light = 1; light <= 5; ++light) {
            std::string led = ledFolder_ + "/" + HID + "::RPM" + std::to_string(light);
            fs::create_directories(led);
            writeFile(led + "/brightness", "0\n");
            writeFile(led + "/max_brightness", "1\n");
        }
    }
    ~WheelTree()
    {
        close(writer_);
        fs::remove_all(root_);
    }
    const std::string& root() const { return root_; }
    const std::string& ledFolder() const { return ledFolder_; }
    std::string brightness(int light) const
    {
        return ledFolder_ + "/" + HID + "::RPM" + std::to_string(light) + "/brightness";
    }
    void reset() const
    {
        for (int light = 1; light <= 5; ++light)
            writeFile(brightness(light), "0\n");
    }

private:
    std::string root_;
    std::string ledFolder_;
    int writer_;
};

class Sender {
public:
    explicit Sender(unsigned short port = 30000)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        to_.sin_addr.s_addr = inet_addr("127.0.0.1");
    }
    ~Sender() { close(fd_); }
    void send(float rpm)
    {
        unsigned char datagram[92] = {};
        memcpy(datagram + 16, &rpm, sizeof(rpm));
        sendto(fd_, datagram, sizeof(datagram), 0, (sockaddr*)&to_, sizeof(to_));
    }
    void send(const std::vector<unsigned char>& bytes)
    {
        sendto(fd_, bytes.data(), bytes.size(), 0, (sockaddr*)&to_, sizeof(to_));
    }

private:
    int fd_;
    sockaddr_in to_{};
};

// CPU time of every thread of the process, in milliseconds.
double cpuMilliseconds(pid_t pid)
{
    double total = 0;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
            unsigned long long onCpu = 0;
            if (stat >> onCpu)
                total += onCpu / 1e6;
        }
        closedir(dir);
    }
    return total;
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return atol(line.c_str() + 6);
    }
    return -1;
}

// What the rounds gathered of one program.
struct Tally {
    std::vector<double> starts;
    double idleCpuMs = 0, idleMs = 0;
    double busyCpuMs = 0, busyMs = 0;
    double streamCpuMs = 0, streamMs = 0;
    std::vector<double> resident;
    std::vector<double> delays;

    double perMinute(double cpu, double wall) const { return wall > 0 ? cpu * 60000.0 / wall : NAN; }
};

// Waits for a write to one of the LED files; false after `limitMs`.
bool waitForLedWrite(int watch, int limitMs)
{
    auto start = Clock::now();
    char events[4096];
    for (;;) {
        ssize_t got = read(watch, events, sizeof(events));
        if (got > 0)
            return true;
        if (millisecondsSince(start) > limitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void drain(int watch)
{
    char events[4096];
    while (read(watch, events, sizeof(events)) > 0) {
    }
}

pid_t launch(const std::vector<std::string>& command)
{
    pid_t pid = fork();
    if (pid == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        std::vector<char*> argv;
        for (const std::string& part : command)
            argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void end(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

int watchLeds(const WheelTree& tree)
{
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (int light = 1; light <= 5; ++light)
        inotify_add_watch(watch, tree.brightness(light).c_str(), IN_CLOSE_WRITE);
    return watch;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? NAN : values[values.size() / 2];
}

double percentile(std::vector<double> values, int share)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? NAN : values[std::min(values.size() - 1, values.size() * share / 100)];
}

// Several starts: the machine is shared, and one start is short.
void startToFirstWrite(const std::vector<std::string>& command, const WheelTree& tree, int starts, Tally& tally)
{
    for (int n = 0; n < starts; ++n) {
        tree.reset();
        int watch = watchLeds(tree);
        auto start = Clock::now();
        pid_t pid = launch(command);
        if (waitForLedWrite(watch, 10000))
            tally.starts.push_back(millisecondsSince(start));
        end(pid);
        close(watch);
    }
}

// Starts the program, waits for its first LED write and a second more.
pid_t launchLit(const std::vector<std::string>& command, const WheelTree& tree, int& watch)
{
    tree.reset();
    watch = watchLeds(tree);
    pid_t pid = launch(command);
    waitForLedWrite(watch, 10000);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return pid;
}

// From a datagram that changes the lights to the first LED write, sent at random moments of the cycle.
void delays(int watch, std::mt19937& random, int count, Tally& tally)
{
    Sender sender;
    for (int n = 0; n < count; ++n) {
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 50000)(random)));
        drain(watch);
        auto sent = Clock::now();
        sender.send(n % 2 ? 4000.0f : 7600.0f);
        if (waitForLedWrite(watch, 1000))
            tally.delays.push_back(millisecondsSince(sent));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
}

// A sweep from 3000 to 8000 rpm and back each second, so that the lights change.
float sweep(double seconds)
{
    double phase = std::fmod(seconds, 1.0);
    return (float)(3000.0 + 5000.0 * (phase < 0.5 ? 2 * phase : 2 - 2 * phase));
}

// One round of the plain figures: start-up, CPU idle and at 100 datagrams a
// second, memory, delays.
void plainRound(const std::vector<std::string>& command, const WheelTree& tree, double seconds, std::mt19937& random,
                Tally& tally)
{
    startToFirstWrite(command, tree, 3, tally);
    int watch = -1;
    pid_t pid = launchLit(command, tree, watch);

    double before = cpuMilliseconds(pid);
    auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    tally.idleCpuMs += cpuMilliseconds(pid) - before;
    tally.idleMs += millisecondsSince(from);

    Sender sender;
    before = cpuMilliseconds(pid);
    from = Clock::now();
    auto next = from;
    for (int n = 0; n < (int)(seconds * 100); ++n) {
        sender.send(sweep(n / 100.0));
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    tally.busyCpuMs += cpuMilliseconds(pid) - before;
    tally.busyMs += millisecondsSince(from);
    tally.resident.push_back((double)residentKiB(pid));

    delays(watch, random, 20, tally);
    end(pid);
    close(watch);
}

// One tick of an F1 game at its send rate: car telemetry (the player at
// index 0 sweeping 3000 to 8000 rpm), car status, and eight packets of the
// other kinds, in the 2024 format.
std::vector<std::vector<unsigned char>> f1Tick(int tick)
{
    std::vector<std::vector<unsigned char>> packets;
    auto packet = [&](int kind, size_t size) {
        std::vector<unsigned char> p(size, 0);
        p[0] = 2024 & 0xFF;
        p[1] = 2024 >> 8;
        p[2] = 24;
        p[6] = (unsigned char)kind;
        p[27] = 0;
        p[28] = 255;
        return p;
    };
    unsigned rpm = (unsigned)sweep(tick / 60.0);
    std::vector<unsigned char> telemetry = packet(6, 1352);
    telemetry[29 + 16] = (unsigned char)rpm;
    telemetry[29 + 17] = (unsigned char)(rpm >> 8);
    packets.push_back(telemetry);
    std::vector<unsigned char> status = packet(7, 1239);
    status[29 + 17] = 8000 & 0xFF;
    status[29 + 18] = 8000 >> 8;
    packets.push_back(status);
    const int kinds[] = {0, 1, 2, 3, 4, 5, 8, 10};
    for (int kind : kinds)
        packets.push_back(packet(kind, 1000 + 40 * kind));
    return packets;
}

// One OutGauge datagram at a 60 Hz send rate.
std::vector<std::vector<unsigned char>> outGaugeTick(int tick)
{
    std::vector<unsigned char> datagram(92, 0);
    float rpm = sweep(tick / 60.0);
    memcpy(datagram.data() + 16, &rpm, sizeof(rpm));
    return {datagram};
}

enum Stream { STREAM_OUTGAUGE_60, STREAM_F1 };

// One round of a stream at 60 ticks a second: the CPU while it plays, then
// (with `count` above 0) the delays of single datagrams.
void streamRound(const std::vector<std::string>& command, const WheelTree& tree, Stream stream, double seconds,
                 std::mt19937& random, int count, Tally& tally)
{
    int watch = -1;
    pid_t pid = launchLit(command, tree, watch);
    Sender sender(stream == STREAM_F1 ? 20777 : 30000);
    double before = cpuMilliseconds(pid);
    auto from = Clock::now();
    auto next = from;
    for (int tick = 0; tick < (int)(seconds * 60); ++tick) {
        for (const auto& p : stream == STREAM_F1 ? f1Tick(tick) : outGaugeTick(tick))
            sender.send(p);
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    tally.streamCpuMs += cpuMilliseconds(pid) - before;
    tally.streamMs += millisecondsSince(from);
    if (count > 0)
        delays(watch, random, count, tally);
    end(pid);
    close(watch);
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void row(const char* what, double a, double b)
{
    printf("%-58s %12.2f %12.2f %8.2f\n", what, a, b, a / b);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s PROGRAM FLOOR [SECONDS [ROUNDS]]\n", argv[0]);
        return 2;
    }
    int seconds = argc > 3 ? atoi(argv[3]) : 10;
    int rounds = argc > 4 ? atoi(argv[4]) : 3;
    if (seconds < 1 || rounds < 1) {
        fprintf(stderr, "SECONDS and ROUNDS are whole numbers from 1\n");
        return 2;
    }
    double stretch = (double)seconds / rounds;
    printf("load average at the start: %s (%u processors)\n", loadAverage().c_str(), std::thread::hardware_concurrency());
    WheelTree tree;
    std::string program = argv[1], floor = argv[2];
    std::vector<std::string> plainProgram = {program, tree.root()};
    std::vector<std::string> plainFloor = {floor, tree.ledFolder(), HID};
    std::vector<std::string> cycleProgram = {program, tree.root(), "--cycle", "10"};
    std::vector<std::string> eachFloor = {floor, tree.ledFolder(), HID, "each"};
    std::vector<std::string> f1Program = {program, tree.root(), "--telemetry", "codemasters"};
    std::vector<std::string> f1Floor = {floor, tree.ledFolder(), HID, "f1"};

    Tally p, f, pc, fc, pf, ff;
    std::mt19937 random(7);
    for (int round = 0; round < rounds; ++round) {
        // Swapped each round, so that neither always runs first.
        bool programFirst = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == programFirst) {
                plainRound(plainProgram, tree, stretch, random, p);
                streamRound(cycleProgram, tree, STREAM_OUTGAUGE_60, stretch, random, 20, pc);
                streamRound(f1Program, tree, STREAM_F1, stretch, random, 0, pf);
            } else {
                plainRound(plainFloor, tree, stretch, random, f);
                streamRound(eachFloor, tree, STREAM_OUTGAUGE_60, stretch, random, 20, fc);
                streamRound(f1Floor, tree, STREAM_F1, stretch, random, 0, ff);
            }
        }
    }

    printf("%-58s %12s %12s %8s\n", "", "program", "floor", "ratio");
    row("start to first LED write (ms)", median(p.starts), median(f.starts));
    row("CPU, no telemetry (ms a minute)", p.perMinute(p.idleCpuMs, p.idleMs), f.perMinute(f.idleCpuMs, f.idleMs));
    row("CPU, 100 datagrams a second (ms a minute)", p.perMinute(p.busyCpuMs, p.busyMs),
        f.perMinute(f.busyCpuMs, f.busyMs));
    row("resident memory (KiB)", median(p.resident), median(f.resident));
    row("datagram to LED write, median (ms)", median(p.delays), median(f.delays));
    row("datagram to LED write, 90th percentile (ms)", percentile(p.delays, 90), percentile(f.delays, 90));
    row("datagram to LED write, maximum (ms)", percentile(p.delays, 100), percentile(f.delays, 100));
    row("CPU, --cycle 10, 60 a second; floor writes each (ms a min)", pc.perMinute(pc.streamCpuMs, pc.streamMs),
        fc.perMinute(fc.streamCpuMs, fc.streamMs));
    row("--cycle 10: datagram to LED write, median (ms)", median(pc.delays), median(fc.delays));
    row("--cycle 10: datagram to LED write, maximum (ms)", percentile(pc.delays, 100), percentile(fc.delays, 100));
    row("CPU, F1's stream, 600 a second (ms a minute)", pf.perMinute(pf.streamCpuMs, pf.streamMs),
        ff.perMinute(ff.streamCpuMs, ff.streamMs));
    printf("load average at the end: %s; %d rounds of %.1f s stretches\n", loadAverage().c_str(), rounds, stretch);
    return 0;
}

// The Linux program against the floor, in one run: both light the same fake
// wheel (a sysfs and device tree in a temporary folder, its LED files real
// files), fed the same datagrams on 127.0.0.1:30000, one after the other.
// For each: the time from start to its first LED write, its CPU over a
// stretch without telemetry and one with 100 datagrams a second, its resident
// memory, and the delay from a datagram to the LED write it causes. Then
// both again on F1's full stream: 10 packets of mixed kinds at a 60 Hz send
// rate (600 datagrams a second, 1,000 to 1,352 bytes each) on port 20777,
// the program with --telemetry codemasters, the floor with "f1".
//
//     linux-product-bench PROGRAM FLOOR [SECONDS]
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
    Sender()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        to_.sin_family = AF_INET;
        to_.sin_port = htons(30000);
        to_.sin_addr.s_addr = inet_addr("127.0.0.1");
    }
    ~Sender() { close(fd_); }
    void send(float rpm)
    {
        unsigned char datagram[92] = {};
        memcpy(datagram + 16, &rpm, sizeof(rpm));
        sendto(fd_, datagram, sizeof(datagram), 0, (sockaddr*)&to_, sizeof(to_));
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

struct Figures {
    double startMs = NAN;
    double idleCpuMsPerMinute = NAN;
    double busyCpuMsPerMinute = NAN;
    long residentKiB = -1;
    double latencyMedianMs = NAN;
    double latency90Ms = NAN;
    double latencyMaxMs = NAN;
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

// The median of several starts: the machine is shared, and one start is short.
double startToFirstWrite(const std::vector<std::string>& command, const WheelTree& tree)
{
    std::vector<double> starts;
    for (int n = 0; n < 7; ++n) {
        tree.reset();
        int watch = watchLeds(tree);
        auto start = Clock::now();
        pid_t pid = launch(command);
        if (waitForLedWrite(watch, 10000))
            starts.push_back(millisecondsSince(start));
        end(pid);
        close(watch);
    }
    return median(starts);
}

Figures measure(const std::vector<std::string>& command, const WheelTree& tree, int seconds)
{
    Figures figures;
    figures.startMs = startToFirstWrite(command, tree);
    tree.reset();
    int watch = watchLeds(tree);
    pid_t pid = launch(command);
    waitForLedWrite(watch, 10000);
    std::this_thread::sleep_for(std::chrono::seconds(1));

    double before = cpuMilliseconds(pid);
    auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    figures.idleCpuMsPerMinute = (cpuMilliseconds(pid) - before) * 60000.0 / millisecondsSince(from);

    // A sweep from 3000 to 8000 rpm and back each second, so that the lights change.
    Sender sender;
    before = cpuMilliseconds(pid);
    from = Clock::now();
    auto next = from;
    for (int n = 0; n < seconds * 100; ++n) {
        double phase = std::fmod(n / 100.0, 1.0);
        sender.send((float)(3000.0 + 5000.0 * (phase < 0.5 ? 2 * phase : 2 - 2 * phase)));
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    figures.busyCpuMsPerMinute = (cpuMilliseconds(pid) - before) * 60000.0 / millisecondsSince(from);
    figures.residentKiB = residentKiB(pid);

    // From a datagram that changes the lights to the first LED write, sent at random moments of the cycle.
    std::mt19937 random(7);
    std::vector<double> delays;
    for (int n = 0; n < 60; ++n) {
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 50000)(random)));
        drain(watch);
        auto sent = Clock::now();
        sender.send(n % 2 ? 4000.0f : 7600.0f);
        if (waitForLedWrite(watch, 1000))
            delays.push_back(millisecondsSince(sent));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    std::sort(delays.begin(), delays.end());
    if (!delays.empty()) {
        figures.latencyMedianMs = delays[delays.size() / 2];
        figures.latency90Ms = delays[delays.size() * 9 / 10];
        figures.latencyMaxMs = delays.back();
    }

    end(pid);
    close(watch);
    return figures;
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
    double phase = std::fmod(tick / 60.0, 1.0);
    unsigned rpm = (unsigned)(3000.0 + 5000.0 * (phase < 0.5 ? 2 * phase : 2 - 2 * phase));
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

// CPU a minute while F1's full stream plays for `seconds`.
double f1StreamCpu(const std::vector<std::string>& command, const WheelTree& tree, int seconds)
{
    tree.reset();
    int watch = watchLeds(tree);
    pid_t pid = launch(command);
    waitForLedWrite(watch, 10000);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(20777);
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    double before = cpuMilliseconds(pid);
    auto from = Clock::now();
    auto next = from;
    for (int tick = 0; tick < seconds * 60; ++tick) {
        for (const auto& p : f1Tick(tick))
            sendto(fd, p.data(), p.size(), 0, (sockaddr*)&to, sizeof(to));
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    double cpu = (cpuMilliseconds(pid) - before) * 60000.0 / millisecondsSince(from);
    close(fd);
    end(pid);
    close(watch);
    return cpu;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s PROGRAM FLOOR [SECONDS]\n", argv[0]);
        return 2;
    }
    int seconds = argc > 3 ? atoi(argv[3]) : 10;
    WheelTree tree;
    Figures program = measure({argv[1], tree.root()}, tree, seconds);
    Figures floor = measure({argv[2], tree.ledFolder(), HID}, tree, seconds);

    printf("%-40s %12s %12s %8s\n", "", "program", "floor", "ratio");
    auto row = [](const char* what, double a, double b) {
        printf("%-40s %12.2f %12.2f %8.2f\n", what, a, b, a / b);
    };
    row("start to first LED write (ms)", program.startMs, floor.startMs);
    row("CPU, no telemetry (ms a minute)", program.idleCpuMsPerMinute, floor.idleCpuMsPerMinute);
    row("CPU, 100 datagrams a second (ms a minute)", program.busyCpuMsPerMinute, floor.busyCpuMsPerMinute);
    row("resident memory (KiB)", (double)program.residentKiB, (double)floor.residentKiB);
    row("datagram to LED write, median (ms)", program.latencyMedianMs, floor.latencyMedianMs);
    row("datagram to LED write, 90th percentile (ms)", program.latency90Ms, floor.latency90Ms);
    row("datagram to LED write, maximum (ms)", program.latencyMaxMs, floor.latencyMaxMs);
    double programF1 = f1StreamCpu({argv[1], tree.root(), "--telemetry", "codemasters"}, tree, seconds);
    double floorF1 = f1StreamCpu({argv[2], tree.ledFolder(), HID, "f1"}, tree, seconds);
    row("CPU, F1's stream, 600 a second (ms a minute)", programF1, floorF1);
    return 0;
}

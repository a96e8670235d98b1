// What Tachglow costs while it runs, measured on the Linux build: the
// program's own sources against the stand-in layer. Run by `make bench`;
// docs/PERFORMANCE.md holds the figures of one run and what they mean.
//
// - the cycle's own text work, against the floor of formatting one integer;
// - one datagram's receive-and-publish, against a bare recv loop;
// - the latency from a datagram's send to the first escape carrying its
//   speed, at the real 50 ms pace, beside what that pace allows;
// - CPU time per minute of running, with datagrams at the simulator's rate;
// - resident memory after an hour's worth of cycles.
#include "app/processState.h"
#include "bareSocket.h"
#include "status/describeResult.h"
#include "status/statusLine.h"
#include "app/updateThread.h"
#include "support/udpPeer.h"
#include "telemetry/telemetryReceiver.h"
#include "testworld/testWorld.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

namespace {

const uint16_t PORT = 30000;
const DWORD G27_PRODUCT = 0xC29B046D;
// Datagrams queued at once for the receive benchmarks, each of whose
// iterations times the whole queue: well inside what
// the socket's default buffer holds (256 of this size here), so none is dropped.
const int QUEUED_DATAGRAMS = 192;
// LFS with "OutGauge Delay 1" sends every hundredth of a second.
const int SIMULATOR_RATE_HZ = 100;

typedef std::chrono::steady_clock Clock;

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

std::vector<unsigned char> packetWith(float rpm)
{
    std::vector<unsigned char> packet = outGaugePacket(rpm);
    return packet;
}

long envSeconds(const char* name, long fallback)
{
    const char* value = getenv(name);
    return value && *value ? strtol(value, nullptr, 10) : fallback;
}

void waitForThePort()
{
    for (int tries = 0; !udpPortIsFree(PORT) && tries < 240; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// ---- The cycle's own work ------------------------------------------------

void cycleText(benchmark::State& state)
{
    LONG xAxis = 32767;
    float rpm = 6212.5f;
    for (auto _ : state) {
        ResultText poll = describeResult(0, L"Poll error");
        ResultText acquire = describeResult(0, L"Acq error");
        ResultText send = describeResult(0, L"Send RPM error");
        SpeedText speed = formatSpeed(rpm);
        StatusLine line = formatStatusLine(poll, acquire, send, xAxis, 11, speed);
        benchmark::DoNotOptimize(line);
        benchmark::DoNotOptimize(rpm);
    }
}
BENCHMARK(cycleText);

// The floor: one integer through the same formatter.
void oneInteger(benchmark::State& state)
{
    WCHAR text[16];
    int value = 32767;
    for (auto _ : state) {
        wsprintfW(text, L"%d", value);
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(oneInteger);

// ---- Receiving -------------------------------------------------------------

// Seconds per datagram, from the time of each iteration's whole queue.
benchmark::Counter perDatagram()
{
    return benchmark::Counter(QUEUED_DATAGRAMS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The program's receiver thread body, run on this thread over a queue of
// datagrams that an empty one ends ("Lost connection with LFS", recorded
// and dismissed by the test world).
void receiveAndPublish(benchmark::State& state)
{
    waitForThePort();
    std::vector<unsigned char> packet = packetWith(6212.5f);
    DatagramSender sender(PORT);
    for (auto _ : state) {
        standin::TestWorld world;
        process = ProcessState{};
        if (openReceiver() != 0) {
            state.SkipWithError("the receiver could not be set up: is 127.0.0.1:30000 taken?");
            break;
        }
        for (int i = 0; i < QUEUED_DATAGRAMS; ++i)
            sender.send(packet.data(), packet.size());
        sender.send(packet.data(), 0);
        auto start = Clock::now();
        DWORD exitCode = receiverThread(nullptr);
        auto end = Clock::now();
        WSACleanup();
        if (exitCode != (DWORD)-1 || world.receives() != (size_t)QUEUED_DATAGRAMS + 1 || process.sharedRpm != 6212.5f) {
            state.SkipWithError("a datagram went missing");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    process = ProcessState{};
    state.counters["per_datagram"] = perDatagram();
}
BENCHMARK(receiveAndPublish)->UseManualTime();

// The floor: a bare recv loop on the same kind of socket.
void bareRecv(benchmark::State& state)
{
    waitForThePort();
    std::vector<unsigned char> packet = packetWith(6212.5f);
    for (auto _ : state) {
        double seconds = timeBareReceives(PORT, QUEUED_DATAGRAMS, packet.data(), packet.size());
        if (seconds < 0) {
            state.SkipWithError("the bare socket lost a datagram or could not bind");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["per_datagram"] = perDatagram();
}
BENCHMARK(bareRecv)->UseManualTime();

// ---- The program at its real pace -----------------------------------------

// A wheel that answers as an attached one does, and notes when each escape
// carried a given speed.
struct TimedWheel {
    std::atomic<float> awaited{-1.0f};
    std::atomic<bool> seen{false};
    Clock::time_point seenAt;
    std::mutex lock;  // guards the escapes' times
    size_t escapes = 0;
    Clock::time_point firstEscape, lastEscape;
    bool acquired = false;

    // The mean period between escapes so far, in milliseconds.
    double period()
    {
        std::lock_guard<std::mutex> held(lock);
        return escapes < 2 ? 0.0 : milliseconds(lastEscape - firstEscape) / (double)(escapes - 1);
    }

    HRESULT answer(standin::ControllerCall& call)
    {
        std::string method = call.method;
        if (method == "Acquire") {
            bool was = acquired;
            acquired = true;
            return was ? S_FALSE : DI_OK;
        }
        if (method == "Poll" || method == "GetDeviceState")
            return acquired ? DI_OK : (HRESULT)0x8007000C;
        if (method == "Escape") {
            Clock::time_point now = Clock::now();
            float rpm;
            memcpy(&rpm, (const unsigned char*)call.in + 8, sizeof(rpm));
            if (!seen && rpm == awaited) {
                seenAt = now;
                seen = true;
            }
            std::lock_guard<std::mutex> held(lock);
            if (escapes++ == 0)
                firstEscape = now;
            lastEscape = now;
        }
        return DI_OK;
    }
};

struct RunningProgram {
    std::unique_ptr<standin::TestWorld> world;
    std::shared_ptr<TimedWheel> wheel = std::make_shared<TimedWheel>();

    // Started with real 50 ms sleeps; false when the program did not come up.
    bool start(bool realSleeps)
    {
        waitForThePort();
        process = ProcessState{};
        world.reset(new standin::TestWorld());
        world->recordCalls(false);
        world->keepLastTexts(1);
        world->sleepForReal(realSleeps);
        standin::ScriptedController controller;
        controller.productWord = G27_PRODUCT;
        std::shared_ptr<TimedWheel> answers = wheel;
        controller.answer = [answers](standin::ControllerCall& call) { return answers->answer(call); };
        world->attach(controller);
        world->start(WinMain, SW_SHOWNORMAL);
        return world->waitForSleeps(1) && world->waitForReceives(1) && process.receiveSocket != INVALID_SOCKET;
    }

    ~RunningProgram()
    {
        world.reset();
        process = ProcessState{};
    }
};

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    size_t index = (size_t)std::ceil(fraction * values.size()) - 1;
    return values[std::min(index, values.size() - 1)];
}

// From a datagram's send to the first escape that carries its speed. The
// datagrams go out at random moments of the cycle, as the simulator's do.
void endToEndLatency(benchmark::State& state)
{
    const int samples = (int)state.range(0);
    RunningProgram program;
    if (!program.start(true)) {
        state.SkipWithError("the program did not start");
        return;
    }
    DatagramSender sender(PORT);
    std::mt19937 random(11);
    std::vector<double> latencies;
    for (auto _ : state) {
        latencies.clear();
        for (int i = 0; i < samples; ++i) {
            float rpm = 1000.0f + (float)i;
            program.wheel->seen = false;
            program.wheel->awaited = rpm;
            std::vector<unsigned char> packet = packetWith(rpm);
            Clock::time_point sent = Clock::now();
            sender.send(packet.data(), packet.size());
            while (!program.wheel->seen) {
                if (Clock::now() - sent > std::chrono::seconds(5)) {
                    state.SkipWithError("a speed never reached the wheel");
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            latencies.push_back(milliseconds(program.wheel->seenAt - sent));
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 50000));
        }
        state.SetIterationTime(percentile(latencies, 0.5) / 1000.0);
    }
    double period = program.wheel->period();
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p90_ms"] = percentile(latencies, 0.9);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = percentile(latencies, 1.0);
    state.counters["period_ms"] = period;
    // The design's bound: a datagram waits for the next cycle, which comes
    // within one period (50 ms of sleep plus the cycle's own time).
    state.counters["bound_median_ms"] = period / 2;
    state.counters["bound_max_ms"] = period;
}
BENCHMARK(endToEndLatency)->Arg(240)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// CPU time of the program's threads while it runs at its real pace, with
// datagrams at the given rate (0: no telemetry, 100: the simulator's); the
// sender's own CPU is left out.
void cpuPerMinute(benchmark::State& state)
{
    const long seconds = envSeconds("TACHGLOW_BENCH_CPU_SECONDS", 20);
    const int rate = (int)state.range(0);
    RunningProgram program;
    if (!program.start(true)) {
        state.SkipWithError("the program did not start");
        return;
    }
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<double> senderCpu{0.0};
        double benchCpu = threadCpuSeconds();
        double processCpu = processCpuSeconds();
        Clock::time_point start = Clock::now();
        std::thread simulator([&] {
            double own = threadCpuSeconds();
            DatagramSender sender(PORT);
            std::vector<unsigned char> packet = packetWith(5000.0f);
            Clock::time_point next = Clock::now();
            for (int i = 0; !stop; ++i) {
                if (rate == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                float rpm = 3000.0f + (float)(i % 4000);
                memcpy(&packet[16], &rpm, sizeof(rpm));
                sender.send(packet.data(), packet.size());
                next += std::chrono::microseconds(1000000 / rate);
                std::this_thread::sleep_until(next);
            }
            senderCpu = threadCpuSeconds() - own;
        });
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        stop = true;
        simulator.join();
        double wall = std::chrono::duration<double>(Clock::now() - start).count();
        double programCpu = processCpuSeconds() - processCpu - senderCpu - (threadCpuSeconds() - benchCpu);
        state.SetIterationTime(wall);
        state.counters["cpu_ms_per_minute"] = programCpu / wall * 60000.0;
        state.counters["share_of_one_core_pct"] = programCpu / wall * 100.0;
        state.counters["cycles_per_s"] = (double)program.world->sleepsEntered() / wall;
    }
}
BENCHMARK(cpuPerMinute)->ArgName("datagrams_per_s")->Arg(0)->Arg(SIMULATOR_RATE_HZ)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Resident memory after an hour's worth of cycles (72,000 at 50 ms), stepped
// without the sleeps, each with a datagram before it.
void residentAfterAnHour(benchmark::State& state)
{
    const size_t cycles = 3600 * 1000 / UPDATE_PERIOD_MS;
    RunningProgram program;
    if (!program.start(false)) {
        state.SkipWithError("the program did not start");
        return;
    }
    DatagramSender sender(PORT);
    std::vector<unsigned char> packet = packetWith(5000.0f);
    for (auto _ : state) {
        long before = residentKiB();
        struct mallinfo2 heapBefore = mallinfo2();
        Clock::time_point start = Clock::now();
        for (size_t cycle = 1; cycle <= cycles; ++cycle) {
            float rpm = 3000.0f + (float)(cycle % 4000);
            memcpy(&packet[16], &rpm, sizeof(rpm));
            size_t received = program.world->receives();
            sender.send(packet.data(), packet.size());
            if (!program.world->waitForReceives(received + 1) || !program.world->runUntilSleep(cycle + 1)) {
                state.SkipWithError("the program stalled");
                return;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        struct mallinfo2 heapAfter = mallinfo2();
        state.counters["rss_start_KiB"] = (double)before;
        state.counters["rss_after_hour_KiB"] = (double)residentKiB();
        state.counters["rss_peak_KiB"] = (double)peakResidentKiB();
        state.counters["heap_growth_B"] = (double)(heapAfter.uordblks + heapAfter.hblkhd) -
                                          (double)(heapBefore.uordblks + heapBefore.hblkhd);
    }
}
BENCHMARK(residentAfterAnHour)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Prints the usual table, then the ratios that need two benchmarks.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!run.error_occurred)
                perIteration_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios()
    {
        ratio("cycle's text work / one integer formatted", "cycleText", "oneInteger");
        ratio("receive-and-publish / bare recv, per datagram", "receiveAndPublish", "bareRecv");
    }

private:
    void ratio(const char* what, const char* measured, const char* floor)
    {
        if (!perIteration_.count(measured) || !perIteration_.count(floor))
            return;
        printf("ratio  %-48s %8.2f  (%.1f ns / %.1f ns)\n", what, perIteration_[measured] / perIteration_[floor],
               perIteration_[measured], perIteration_[floor]);
    }

    std::map<std::string, double> perIteration_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

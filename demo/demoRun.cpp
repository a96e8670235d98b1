#include "demo/demoRun.h"

#include "demo/senderProcess.h"
#include "demo/simulatedWheel.h"
#include "linux/consolePresenter.h"
#include "linux/programOptions.h"
#include "user32/programMainWindow.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace standin {

using linuxprogram::ConsolePresenter;
using linuxprogram::passProgramOptions;
using linuxprogram::usePresenter;

namespace {

typedef std::chrono::steady_clock Clock;

// How long the program may take to start its update cycle.
const std::chrono::seconds startLimit(10);

// Shows what the program shows, and watches it: the first status line says
// the receiver is set up; the lights say what went to the wheel.
class DemoWatch final : public Presenter, public RevLightDisplay {
public:
    explicit DemoWatch(ConsolePresenter& console) : console_(console) {}

    // Once the entry has returned, a Windows process has ended, and with it
    // its workers: nothing they would still show appears.
    void statusText(HWND window, const std::wstring& text) override
    {
        std::lock_guard<std::mutex> held(lock);
        if (entryReturned)
            return;
        console_.statusText(window, text);
        running = true;
        changed.notify_all();
    }

    void messageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        std::lock_guard<std::mutex> held(lock);
        if (entryReturned)
            return;
        console_.messageBox(owner, text, caption, type);
        ++messageBoxes;
        if ((caption == L"OutGauge Error" && text == L"Could not bind socket") ||
            (caption == L"Tachglow" && text.rfind(L"Could not listen for telemetry", 0) == 0 &&
             text.find(L"other formats") == std::wstring::npos))
            portTaken = true;
        changed.notify_all();
    }

    void note(const std::string& text) override { console_.note(text); }

    void showRevLights(const RevLightRequest& request) override
    {
        console_.revLights(request.lit);
        std::lock_guard<std::mutex> held(lock);
        if (cycles == 0 || request.currentRpm < lowestRpm)
            lowestRpm = request.currentRpm;
        if (cycles == 0 || request.currentRpm > highestRpm)
            highestRpm = request.currentRpm;
        ++cycles;
    }

    std::mutex lock;
    std::condition_variable changed;
    bool running = false;
    bool portTaken = false;
    bool entryReturned = false;
    int interruptedBy = 0;  // the signal that asked to stop early
    int messageBoxes = 0;
    unsigned long long cycles = 0;
    float lowestRpm = 0.0f, highestRpm = 0.0f;

private:
    ConsolePresenter& console_;
};

struct DemoOptions {
    double seconds = 15.0;
    std::string sender;
    // The program's own options, passed on to it as its command line.
    std::vector<std::string> programArguments;
    ::Options program;
};

// The program's options are checked as the program checks them, so that a
// bad one is told here, in the demo's words.
bool checkProgramOptions(DemoOptions& options)
{
    OptionsProblem problem;
    OptionsAction action = passProgramOptions(options.programArguments, options.program, problem);
    if (action == OPTIONS_RUN)
        return true;
    if (action == OPTIONS_BAD)
        fprintf(stderr, "tachglow-demo: %s\n", linuxprogram::printableText(problem.text).c_str());
    fprintf(stderr, "tachglow-demo: options: --seconds N, --sender PATH, and the program's own:\n%ls\n",
            OPTIONS_USAGE);
    return false;
}

bool parseOptions(int argc, char** argv, DemoOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        std::string value;
        size_t equals = option.find('=');
        if (equals != std::string::npos)
            option.erase(equals);
        if (option != "--seconds" && option != "--sender") {
            options.programArguments.push_back(argv[i]);
            continue;
        }
        if (equals != std::string::npos) {
            value = std::string(argv[i]).substr(equals + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            fprintf(stderr, "tachglow-demo: %s needs a value\n", option.c_str());
            return false;
        }
        if (option == "--seconds") {
            char* end = nullptr;
            options.seconds = strtod(value.c_str(), &end);
            if (value.empty() || *end || !(options.seconds > 0.0 && options.seconds <= 3600.0)) {
                fprintf(stderr, "tachglow-demo: --seconds expects a number of seconds above 0, at most 3600\n");
                return false;
            }
        } else {
            options.sender = value;
        }
    }
    // The simulated drive's car would go into the user's own red-lines file;
    // the demo keeps nothing unless told where.
    bool redLinesNamed = false;
    for (const std::string& argument : options.programArguments)
        redLinesNamed = redLinesNamed || argument.rfind("--red-lines", 0) == 0;
    if (!options.programArguments.empty() && !redLinesNamed)
        options.programArguments.push_back("--red-lines=none");
    return checkProgramOptions(options);
}

// The sender plays its drive in the format and to the port the program listens on.
std::vector<std::string> senderArguments(const DemoOptions& options)
{
    std::vector<std::string> arguments = {"--drive", "--duration", std::to_string((int)options.seconds + 10)};
    // auto hears OutGauge on its own port among the others.
    const char* format = nullptr;
    if (options.program.telemetry == TELEMETRY_FORZA)
        format = "forza";
    else if (options.program.telemetry == TELEMETRY_CODEMASTERS)
        format = "codemasters-f1";
    else if (options.program.telemetry == TELEMETRY_PCARS2)
        format = "pcars2";
    else if (options.program.telemetry == TELEMETRY_AC)
        format = "ac";  // the sender plays the game, on the port the program asks at
    if (format) {
        arguments.push_back("--format");
        arguments.push_back(format);
    }
    arguments.push_back("--port");
    arguments.push_back(std::to_string(listenPort(options.program)));
    if (std::string(options.program.listenAddress) != "0.0.0.0") {
        arguments.push_back("--host");
        arguments.push_back(options.program.listenAddress);
    }
    return arguments;
}

std::string speedText(float rpm)
{
    char text[32];
    snprintf(text, sizeof(text), "%g", (double)rpm);
    return text;
}

// SIGINT and SIGTERM are blocked in every thread (the program's included)
// and taken here, so that they close the window instead of killing the process.
void takeStopSignals(DemoWatch& watch)
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    int taken = 0;
    while (sigwait(&stops, &taken) == 0) {
        std::lock_guard<std::mutex> held(watch.lock);
        watch.interruptedBy = taken;
        watch.changed.notify_all();
    }
}

struct SenderResult {
    std::string startError;
    bool ran = false;
    SenderProcess::Outcome outcome;
};

// Runs beside the program's main thread: starts the sender once the program
// listens, lets the demo run, stops the sender, then closes the window.
void conductDemo(DemoWatch& watch, const DemoOptions& options, SenderResult& sender)
{
    std::unique_lock<std::mutex> held(watch.lock);
    watch.changed.wait_until(held, Clock::now() + startLimit, [&] {
        return watch.running || watch.portTaken || watch.entryReturned || watch.interruptedBy;
    });
    if (watch.running && !watch.portTaken && !watch.entryReturned && !watch.interruptedBy) {
        held.unlock();
        SenderProcess process;
        // Its own duration is only a backstop should the demo itself be killed.
        if (process.start(options.sender, senderArguments(options), sender.startError)) {
            sender.ran = true;
            auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(options.seconds));
            held.lock();
            watch.changed.wait_until(held, deadline, [&] { return watch.entryReturned || watch.interruptedBy; });
            held.unlock();
            // Before the window closes, so that no datagram arrives at a closed port.
            sender.outcome = process.stop();
        }
        held.lock();
    }
    bool closeIt = !watch.entryReturned;
    held.unlock();
    if (closeIt) {
        if (HWND window = programMainWindow())
            PostMessageW(window, WM_CLOSE, 0, 0);
    }
}

}  // namespace

int runDemo(int argc, char** argv, EntryPoint entry, const char* defaultSender)
{
    DemoOptions options;
    options.sender = defaultSender ? defaultSender : "";
    if (!parseOptions(argc, argv, options))
        return 2;

    setlocale(LC_ALL, "");
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    ConsolePresenter& console = ConsolePresenter::standard();
    static DemoWatch watch(console);
    static SimulatedWheel wheel(&watch);
    usePresenter(watch);
    setControllerBackend(&wheel);

    std::thread(takeStopSignals, std::ref(watch)).detach();
    SenderResult sender;
    std::thread conductor(conductDemo, std::ref(watch), std::cref(options), std::ref(sender));

    int exitCode = entry(GetModuleHandleW(nullptr), nullptr, (LPSTR) "", SW_SHOWDEFAULT);
    {
        std::lock_guard<std::mutex> held(watch.lock);
        watch.entryReturned = true;
        watch.changed.notify_all();
    }
    conductor.join();
    // Returning from the entry ends a Windows process and every thread in
    // it; here the program's workers end at their next blocking call.
    endProcessAndReset();
    console.finishLine();

    std::lock_guard<std::mutex> held(watch.lock);
    long long sent = sender.ran ? datagramsSent(sender.outcome.output) : 0;
    std::string speeds = "none";
    if (watch.cycles > 0) {
        speeds = speedText(watch.lowestRpm);
        if (watch.highestRpm != watch.lowestRpm)
            speeds += " to " + speedText(watch.highestRpm);
        speeds += " rpm";
    }
    // Failures are result codes, written as the program writes them.
    char exitText[16];
    snprintf(exitText, sizeof(exitText), exitCode < 0 ? "%08X" : "%d", (unsigned)exitCode);
    if (sent < 0)
        sent = 0;
    printf("demo: %lld datagram%s sent, %llu cycle%s run, speeds to the wheel %s, exit code %s%s\n",
           sent, sent == 1 ? "" : "s", watch.cycles, watch.cycles == 1 ? "" : "s", speeds.c_str(), exitText,
           watch.interruptedBy ? " (stopped early)" : "");
    fflush(stdout);

    int demoResult = exitCode;
    if (watch.portTaken) {
        unsigned port = listenPort(options.program);
        fprintf(stderr,
                "demo: UDP port %s:%u is taken by another program, so Tachglow cannot receive "
                "telemetry. See which with `ss -uanp | grep :%u`, end it or wait until it is done, "
                "and try again.\n",
                options.program.listenAddress, port, port);
        demoResult = 1;
    } else if (!sender.startError.empty()) {
        fprintf(stderr, "demo: %s\n", sender.startError.c_str());
        demoResult = 1;
    } else if (sender.ran && !(sender.outcome.exitedNormally && sender.outcome.exitCode == 0)) {
        fprintf(stderr, "demo: the OutGauge sender failed:\n%s", sender.outcome.output.c_str());
        demoResult = 1;
    } else if (!watch.running) {
        fprintf(stderr, "demo: Tachglow did not start its update cycle\n");
        demoResult = exitCode != 0 ? exitCode : 1;
    } else if (watch.messageBoxes > 0 && demoResult == 0) {
        fprintf(stderr, "demo: Tachglow reported a problem (above)\n");
        demoResult = 1;
    }
    fflush(stderr);
    // The signal thread is still waiting; nothing is torn down under it.
    _exit(demoResult);
}

}  // namespace standin

// outgauge-sender: feeds Tachglow (or anything else listening) OutGauge or Forza
// datagrams without a game running.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "acGameSide.h"
#include "csvTrace.h"
#include "driveCycle.h"
#include "fixedSpeed.h"
#include "options.h"
#include "sendSession.h"
#include "summaryLine.h"
#include "udpSender.h"

namespace {

// The codes the usage text promises: 0 done, 1 the trace or the network failed, 2 bad options.
constexpr int exitDone = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

// Set by the signal handler and handed to SteadyPacer below; atomic because the handler may run at
// any point of the sending loop.
std::atomic<bool> stopRequested{false};

// Does nothing but set the flag.
extern "C" void requestStop(int) { stopRequested.store(true); }

}  // namespace

int main(int argc, char** argv) {
    // Skips the program name in argv[0]; with argc 0 the list is empty.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedCommandLine parsed = parseCommandLine(args);
    if (parsed.action == ParsedCommandLine::Action::help) {
        std::fputs(usageText().c_str(), stdout);
        return exitDone;
    }
    if (parsed.action == ParsedCommandLine::Action::error) {
        std::fprintf(stderr, "outgauge-sender: %s\n(outgauge-sender --help lists the options)\n",
                     parsed.error.c_str());
        return exitUsage;
    }
    const Options& o = parsed.options;

    // 0 when --throttle is absent; the parser refuses --throttle with --drive, so the drive never
    // takes it.
    const float throttle = static_cast<float>(o.throttle.value_or(0.0));
    std::unique_ptr<SpeedSource> source;
    switch (o.source) {
    case SourceKind::fixed:
        source = std::make_unique<FixedSpeed>(static_cast<float>(o.rpm), throttle);
        break;
    case SourceKind::drive:
        source = std::make_unique<DriveCycle>();
        break;
    case SourceKind::csv: {
        // A bad trace ends the run with code 1 before any socket is opened.
        CsvLoad trace = loadCsvTrace(o.csvPath);
        if (!trace.error.empty()) {
            std::fprintf(stderr, "outgauge-sender: %s\n", trace.error.c_str());
            return exitFailed;
        }
        source = std::make_unique<CsvTrace>(std::move(trace.points), o.loop, throttle);
        break;
    }
    }

    UdpSender sender;
    std::string error;
    const bool gameSide = o.format == TelemetryFormat::ac;
    // listen is tried only once open has succeeded, and only for ac, where the sender plays the
    // game's side and must hear the handshake.
    if (!sender.open(o.address, o.port, error) || (gameSide && !sender.listen(error))) {
        std::fprintf(stderr, "outgauge-sender: %s\n", error.c_str());
        return exitFailed;
    }
    AcGameSide acGame(sender, o.car);
    // AcGameSide wraps the sender and is built for every format, but only ac sends through it; the
    // others go straight to the socket.
    DatagramSink& sink = gameSide ? static_cast<DatagramSink&>(acGame) : sender;

    // Ctrl+C ends the run between two datagrams, so the summary still comes out.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    // The notice that only Ctrl+C will stop the run appears just when no count, no duration and no
    // end of a trace bounds it.
    if (!o.quiet && !o.count && !o.duration && !source->endSeconds()) {
        std::fprintf(stderr, gameSide ? "answering on %s:%u, Ctrl+C stops\n" : "sending to %s:%u, Ctrl+C stops\n",
                     o.host.c_str(), static_cast<unsigned>(o.port));
    }

    SessionSettings settings;
    settings.rate = o.rate;
    settings.count = o.count;
    settings.duration = o.duration;
    const DatagramSettings datagram = datagramSettingsFor(o);
    SteadyPacer pacer(stopRequested);
    const SessionResult result = runSession(settings, datagram, *source, sink, pacer);

    // The summary comes before the error message, even after a network failure, so the counts
    // reached are still shown.
    if (!o.quiet) std::printf("%s\n", summaryLine(result, o, datagram).c_str());
    if (!result.error.empty()) {
        std::fprintf(stderr, "outgauge-sender: to %s:%u: %s\n", o.host.c_str(),
                     static_cast<unsigned>(o.port), result.error.c_str());
        return exitFailed;
    }
    return exitDone;
}

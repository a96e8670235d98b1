/*
 * Turns the command-line arguments into Options, a help request or a single error message, and
 * derives the datagram settings from the result. Parser walks the arguments once, splitting each
 * into a name and a value taken inline after '=' or from the next argument, and apply checks and
 * stores that value. After the loop, run checks the combinations that depend on several options,
 * such as --loop needing --csv, and fills in the format's default port. The first problem found
 * ends parsing with its message; datagramSettingsFor then picks the top and idle engine speeds
 * from the chosen source.
 */
#include "options.h"

#include <set>
#include <sstream>

#include "codemastersPacket.h"
#include "driveCycle.h"
#include "parseNumber.h"
#include "speedSource.h"

namespace {

// Default stream formatting, so limits appear in messages as written: 100 prints as 100, 0.5 as
// 0.5.
std::string numberText(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// "127.0.0.1" style only: the sender never looks names up, so nothing waits on a resolver.
std::optional<std::uint32_t> parseIpv4(const std::string& text) {
    if (text == "localhost") return 0x7F000001u;
    std::uint32_t address = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        std::size_t digits = 0;
        unsigned value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
        address = (address << 8) | value;
    }
    if (pos != text.size()) return std::nullopt;
    return address;
}

// The simulator's short car names: plain ASCII, so no character set can garble them.
bool isCarName(const std::string& text, std::size_t longest = 4, bool underscores = false) {
    // By default OutGauge's rule, 1 to 4 letters or digits; the --car check passes a longer limit
    // and allows underscores.
    if (text.empty() || text.size() > longest) return false;
    for (char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && !(underscores && c == '_')) return false;
    }
    return true;
}

// Each option's value is checked where it is read, so the message can say what that
// option expects. The first problem ends parsing.
class Parser {
public:
    // args_ is kept by reference, so the vector must outlive the parser; parseCommandLine keeps
    // both within one call.
    explicit Parser(const std::vector<std::string>& args) : args_(args) {}

    ParsedCommandLine run() {
        ParsedCommandLine result;
        std::string sourceOption;
        // index_ is a member so that value can step past an argument it takes as the option's
        // value.
        for (index_ = 0; index_ < args_.size(); ++index_) {
            const std::string& arg = args_[index_];
            std::string name = arg;
            // Cleared for each argument so one option's inline value never carries over to the
            // next.
            inlineValue_.reset();
            // Only double-dash arguments split at '=', and at the first one, so --csv=a=b names
            // the file a=b.
            if (arg.rfind("--", 0) == 0) {
                const std::size_t eq = arg.find('=');
                if (eq != std::string::npos) {
                    name = arg.substr(0, eq);
                    inlineValue_ = arg.substr(eq + 1);
                }
            }
            // Help ends parsing at once, whatever follows, but an error in an earlier argument has
            // already returned.
            if (name == "-h" || name == "--help") {
                result.action = ParsedCommandLine::Action::help;
                return result;
            }
            // A bare word, or a lone '-', is no option.
            if (name.size() < 2 || name[0] != '-') return fail("unexpected argument '" + arg + "'");
            static const std::set<std::string> known = {
                "--rpm", "--drive", "--csv", "--loop", "--rate", "--host",
                "--port", "--count", "--duration", "--quiet", "--format",
                "--car", "--forza-size", "--max-rpm", "--race-off", "--throttle", "--year"};
            if (known.count(name) == 0) return fail("unknown option '" + arg + "'");
            // Keyed on the name without its value, so --rpm=1 --rpm 2 counts as given twice.
            if (!seen_.insert(name).second) return fail(name + " given more than once");
            // Duplicates are already refused, so this only fires for two different engine-speed
            // options, naming the first one seen.
            if (name == "--rpm" || name == "--drive" || name == "--csv") {
                if (!sourceOption.empty()) {
                    return fail(name + " cannot be combined with " + sourceOption +
                                ": choose one of --rpm, --drive or --csv");
                }
                sourceOption = name;
            }
            if (auto error = apply(name, result.options)) return fail(*error);
        }
        Options& o = result.options;
        // Checks on combinations wait until every option is read, since options may come in any
        // order.
        if (o.loop && o.source != SourceKind::csv) {
            return fail("--loop repeats a --csv trace and needs --csv");
        }
        // o.throttle is set only when --throttle was given, so the default throttle never trips
        // this.
        if (o.throttle && o.source == SourceKind::drive) {
            return fail("--throttle is for --rpm or --csv; the drive works its own throttle");
        }
        const bool forza = o.format == TelemetryFormat::forza;
        const bool outgauge = o.format == TelemetryFormat::outgauge;
        // The formats that carry a race-on or in-menu state for --race-off to switch.
        const bool raceFlag = forza || o.format == TelemetryFormat::extradata || o.format == TelemetryFormat::pcars2;
        const bool ac = o.format == TelemetryFormat::ac;
        if (!outgauge && !ac && seen_.count("--car")) {
            return fail("--car names the car in OutGauge and ac datagrams; the other formats carry no name");
        }
        // apply accepted up to acCarNameLength characters with underscores; OutGauge's
        // four-character rule is applied here, also to the default name when --car is absent.
        if (outgauge && !isCarName(o.car)) {
            return fail("--car expects a car name of 1 to 4 letters or digits, such as XRT, got '" + o.car + "'");
        }
        // Without --car, ac answers the handshake with this name instead of OutGauge's default.
        if (ac && !seen_.count("--car")) o.car = "ks_tachglow_demo";
        if (!forza && seen_.count("--forza-size")) return fail("--forza-size needs --format forza");
        if (!raceFlag && seen_.count("--race-off")) {
            return fail("--race-off needs --format forza, extradata or pcars2");
        }
        if (o.format != TelemetryFormat::codemastersF1 && seen_.count("--year")) {
            return fail("--year needs --format codemasters-f1");
        }
        // An explicit --port wins; otherwise each format gets its own port, codemasters-f1 and
        // extradata sharing one.
        if (!seen_.count("--port")) {
            switch (o.format) {
            case TelemetryFormat::forza: o.port = forzaPort; break;
            case TelemetryFormat::codemastersF1:
            case TelemetryFormat::extradata: o.port = codemastersPort; break;
            case TelemetryFormat::pcars2: o.port = pcars2Port; break;
            case TelemetryFormat::ac: o.port = acPort; break;
            case TelemetryFormat::outgauge: o.port = outGaugePort; break;
            }
        }
        return result;
    }

private:
    using Problem = std::optional<std::string>;

    // Every name that reaches here matches one branch, since run passes only the known set and
    // handles --help itself. Each branch reads its value, checks it and stores it, returning the
    // first problem as a message.
    Problem apply(const std::string& name, Options& o) {
        std::string v;
        if (name == "--rpm") {
            const std::string what = "an engine speed from 0 to " + numberText(maxEngineRpm) + " rpm";
            if (auto missing = value(name, what, v)) return missing;
            const auto rpm = parseNumber(v);
            // 0 rpm is allowed; the upper limit is maxEngineRpm, as the message says.
            if (!rpm || *rpm < 0.0 || *rpm > maxEngineRpm) return bad(name, what, v);
            o.source = SourceKind::fixed;
            o.rpm = *rpm;
        } else if (name == "--drive") {
            if (auto extra = noValue(name)) return extra;
            o.source = SourceKind::drive;
        } else if (name == "--csv") {
            const std::string what = "the path of a CSV file";
            if (auto missing = value(name, what, v)) return missing;
            // Catches --csv= with nothing after the '='; a missing next argument is caught by
            // value.
            if (v.empty()) return bad(name, what, v);
            o.source = SourceKind::csv;
            o.csvPath = v;
        } else if (name == "--loop") {
            if (auto extra = noValue(name)) return extra;
            o.loop = true;
        } else if (name == "--throttle") {
            const std::string what = "a throttle position from 0 to 1";
            if (auto missing = value(name, what, v)) return missing;
            const auto throttle = parseNumber(v);
            if (!throttle || *throttle < 0.0 || *throttle > 1.0) return bad(name, what, v);
            o.throttle = *throttle;
        } else if (name == "--rate") {
            const std::string what = "datagrams per second, above 0 and at most " + numberText(maxRate);
            if (auto missing = value(name, what, v)) return missing;
            const auto rate = parseNumber(v);
            // Above 0 and at most maxRate; 0 is refused.
            if (!rate || *rate <= 0.0 || *rate > maxRate) return bad(name, what, v);
            o.rate = *rate;
        } else if (name == "--host") {
            const std::string what = "an IPv4 address such as 127.0.0.1";
            if (auto missing = value(name, what, v)) return missing;
            const auto address = parseIpv4(v);
            if (!address) return bad(name, what, v);
            // The text kept for messages is the dotted form, so localhost shows as 127.0.0.1.
            o.host = v == "localhost" ? "127.0.0.1" : v;
            o.address = *address;
        } else if (name == "--port") {
            const std::string what = "a port number from 1 to 65535";
            if (auto missing = value(name, what, v)) return missing;
            const auto port = parseWholeNumber(v);
            // The range is checked before narrowing to 16 bits, so 70000 is refused rather than
            // wrapped.
            if (!port || *port < 1 || *port > 65535) return bad(name, what, v);
            o.port = static_cast<std::uint16_t>(*port);
        } else if (name == "--count") {
            const std::string what = "a whole number of datagrams, at least 1";
            if (auto missing = value(name, what, v)) return missing;
            const auto count = parseWholeNumber(v);
            // At least 1, with no upper bound beyond what parseWholeNumber reads.
            if (!count || *count < 1) return bad(name, what, v);
            o.count = *count;
        } else if (name == "--duration") {
            const std::string what = "a number of seconds above 0";
            if (auto missing = value(name, what, v)) return missing;
            const auto seconds = parseNumber(v);
            if (!seconds || *seconds <= 0.0) return bad(name, what, v);
            o.duration = *seconds;
        } else if (name == "--format") {
            const std::string what = "outgauge, forza, codemasters-f1, extradata, pcars2 or ac";
            if (auto missing = value(name, what, v)) return missing;
            // Names match exactly, case included, so Forza is refused.
            if (v == "outgauge") {
                o.format = TelemetryFormat::outgauge;
            } else if (v == "forza") {
                o.format = TelemetryFormat::forza;
            } else if (v == "codemasters-f1") {
                o.format = TelemetryFormat::codemastersF1;
            } else if (v == "extradata") {
                o.format = TelemetryFormat::extradata;
            } else if (v == "pcars2") {
                o.format = TelemetryFormat::pcars2;
            } else if (v == "ac") {
                o.format = TelemetryFormat::ac;
            } else {
                return bad(name, what, v);
            }
        } else if (name == "--year") {
            const std::string what = "an F1 packet format from 2022 to 2026";
            if (auto missing = value(name, what, v)) return missing;
            const auto year = parseWholeNumber(v);
            // Bounds are f1FirstYear and f1LastYear from codemastersPacket.h.
            if (!year || *year < f1FirstYear || *year > f1LastYear) return bad(name, what, v);
            o.f1Year = static_cast<int>(*year);
        } else if (name == "--car") {
            // Assetto Corsa's names are longer; which rule holds is known once every option is read.
            const std::string what = "a car name of 1 to 4 letters or digits, such as XRT";
            if (auto missing = value(name, what, v)) return missing;
            if (!isCarName(v, acCarNameLength, true)) return bad(name, what, v);
            o.car = v;
        } else if (name == "--forza-size") {
            std::string what = "the packet size in bytes:";
            // The message lists every accepted size: the packet size in bytes: 232 311 324 331.
            for (std::size_t size : forzaPacketSizes) what += " " + std::to_string(size);
            if (auto missing = value(name, what, v)) return missing;
            const auto size = parseWholeNumber(v);
            if (!size || !isForzaPacketSize(static_cast<std::size_t>(*size))) return bad(name, what, v);
            o.forzaSize = static_cast<std::size_t>(*size);
        } else if (name == "--max-rpm") {
            const std::string what = "an engine speed above 0 and at most " + numberText(maxEngineRpm) + " rpm";
            if (auto missing = value(name, what, v)) return missing;
            const auto rpm = parseNumber(v);
            // Unlike --rpm, 0 is refused: 0 is what the datagrams' top-speed fields use for
            // unknown.
            if (!rpm || *rpm <= 0.0 || *rpm > maxEngineRpm) return bad(name, what, v);
            o.maxRpm = *rpm;
        } else if (name == "--race-off") {
            if (auto extra = noValue(name)) return extra;
            // Stores the menu state; run allows it only for forza, extradata and pcars2.
            o.raceOn = false;
        } else if (name == "--quiet") {
            if (auto extra = noValue(name)) return extra;
            o.quiet = true;
        }
        return std::nullopt;
    }

    // A fresh result, so options read before the problem are dropped and only the message goes
    // back.
    static ParsedCommandLine fail(const std::string& text) {
        ParsedCommandLine result;
        result.action = ParsedCommandLine::Action::error;
        result.error = text;
        return result;
    }

    // Gives messages such as: --port expects a port number from 1 to 65535, got '0'.
    static Problem bad(const std::string& name, const std::string& what, const std::string& got) {
        return name + " expects " + what + ", got '" + got + "'";
    }

    // The option's value, from "--name=value" or else the next argument.
    Problem value(const std::string& name, const std::string& what, std::string& out) {
        // An inline value is used even when empty, so --csv= reaches that option's own check.
        if (inlineValue_) {
            out = *inlineValue_;
            return std::nullopt;
        }
        // "--rpm --count 5" is a forgotten value, not an engine speed of "--count".
        if (index_ + 1 >= args_.size() || args_[index_ + 1].rfind("--", 0) == 0) {
            return name + " expects " + what + ", but no value was given";
        }
        // Advancing index_ here makes run's loop skip the value.
        out = args_[++index_];
        return std::nullopt;
    }

    Problem noValue(const std::string& name) const {
        // Flags refuse --drive=1 and the like.
        if (inlineValue_) return name + " takes no value, got '" + *inlineValue_ + "'";
        return std::nullopt;
    }

    const std::vector<std::string>& args_;
    std::size_t index_ = 0;
    std::optional<std::string> inlineValue_;
    // Names given so far; run uses it both for duplicates and for the checks after the loop that
    // ask whether an option appeared.
    std::set<std::string> seen_;
};

// The engine's top speed: as given, or the drive's own limiter; a held speed or a
// trace has none unless the user gives one.
std::optional<float> topRpmFor(const Options& o) {
    // --max-rpm wins, even over the drive's 7600 rpm limiter.
    if (o.maxRpm) return static_cast<float>(*o.maxRpm);
    if (o.source == SourceKind::drive) return DriveCycle::limiterRpm;
    return std::nullopt;
}

}  // namespace

DatagramSettings datagramSettingsFor(const Options& o) {
    DatagramSettings d;
    d.format = o.format;
    d.car = o.car;
    d.topRpm = topRpmFor(o);
    // Only the drive has a known idle speed, 900 rpm; the other sources get 0.
    d.idleRpm = o.source == SourceKind::drive ? DriveCycle::idleRpm : 0.0f;
    d.raceOn = o.raceOn;
    d.forzaSize = o.forzaSize;
    d.f1Year = o.f1Year;
    return d;
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    // A new Parser per call, so seen_ and index_ start empty.
    return Parser(args).run();
}

std::string usageText() {
    // The figures here are written out by hand and must follow the code: 7500 and 7600 from
    // DriveCycle, and the 11 s loop is 1 s idle, 6.5 s of pulls, 0.5 s on the limiter and 3 s of
    // braking from driveCycle.cpp.
    return
        "Usage: outgauge-sender [options]\n"
        "Sends telemetry datagrams, as a game does, so Tachglow can be tried without one.\n"
        "\n"
        "Engine speed (choose one; the built-in drive is the default):\n"
        "  --drive             idle, pull through four gears (shifting at 7500 rpm), hold\n"
        "                      top gear on the 7600 rpm limiter for half a second, brake\n"
        "                      to a stop, idle again; 11 seconds a loop\n"
        "  --rpm N             hold N rpm (0 to 100000), in neutral\n"
        "  --csv FILE          play a trace: lines of \"seconds,rpm\", times increasing;\n"
        "                      a header line is allowed; values between lines are\n"
        "                      interpolated linearly; it stops after the last line\n"
        "  --loop              with --csv: play the trace again and again\n"
        "  --throttle F        with --rpm or --csv: the throttle sent, 0 to 1 (default 0)\n"
        "\n"
        "What the datagrams say:\n"
        "  --format F          outgauge (default: 96 bytes, as LFS sends them), forza\n"
        "                      (Forza's Data Out, 324-byte Horizon Dash packets),\n"
        "                      codemasters-f1 (F1's car telemetry and car status packets\n"
        "                      in turn, maxRPM from --max-rpm), extradata (DiRT Rally\n"
        "                      2.0's 264 bytes) or pcars2 (Automobilista 2's car physics,\n"
        "                      a game state every tenth datagram), or ac: plays Assetto\n"
        "                      Corsa's side, listening on --host:--port (default\n"
        "                      127.0.0.1:9996), answering the handshake with --car (up to\n"
        "                      32 letters, digits or _) and sending updates once subscribed\n"
        "  --year Y            codemasters-f1's packet format, 2022 to 2026 (default 2024)\n"
        "  --car NAME          OutGauge's car name, 1 to 4 letters or digits (default TG)\n"
        "  --max-rpm N         the engine's top speed, above 0 and at most 100000: Forza's\n"
        "                      EngineMaxRpm, and the OutGauge shift light comes on at 97 %\n"
        "                      of it (default: 7600 with the drive, none otherwise)\n"
        "  --forza-size N      Forza packet size: 232 (Sled), 311 (Motorsport 7 Dash),\n"
        "                      324 (Horizon Dash, the default) or 331 (Motorsport 2023)\n"
        "  --race-off          as in a menu or paused: Forza's IsRaceOn 0, extradata's top\n"
        "                      speed 0, pcars2's game state in the menus\n"
        "\n"
        "Where and how fast:\n"
        "  --host ADDRESS      IPv4 address to send to (default 127.0.0.1)\n"
        "  --port N            UDP port to send to (default 30000; forza 5300, codemasters-f1\n"
        "                      and extradata 20777, pcars2 5606, ac listens on 9996)\n"
        "  --rate N            datagrams per second, above 0 and at most 100 (default 100)\n"
        "\n"
        "How long (without these it runs until Ctrl+C, or a --csv trace ends):\n"
        "  --count N           send N datagrams, then stop\n"
        "  --duration SECONDS  stop after SECONDS; with --count, whichever comes first\n"
        "\n"
        "  --quiet             print no summary at the end\n"
        "  -h, --help          show this text\n"
        "\n"
        "Options take their value as the next argument or after '=' (--rpm=6000).\n"
        "Exit code: 0 done, 1 the trace or the network failed, 2 bad options.\n"
        "\n"
        "Examples: outgauge-sender --rpm 6000 --duration 5\n"
        "          outgauge-sender --car XRT\n"
        "          outgauge-sender --format forza --rpm 7000 --max-rpm 8000\n"
        "          outgauge-sender --format codemasters-f1 --year 2024 --max-rpm 13100\n";
}

/*
 * Checks the command-line parser and the datagram settings derived from its result.
 * parseCommandLine turns an argument list into a run, help or error action. On run it fills
 * options: source (drive, fixed --rpm or --csv trace), destination, rate, limits, format and
 * format-specific settings. On error it gives one message naming the option, what it expects and
 * what it got. datagramSettingsFor then turns those options into per-datagram values such as the
 * engine's top and idle speeds.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using Args = std::vector<std::string>;

TEST(Options, DefaultsSendTheDriveToTheLocalListenerAtFullRate) {
    const ParsedCommandLine p = parseCommandLine({});
    ASSERT_EQ(p.action, ParsedCommandLine::Action::run) << p.error;
    EXPECT_EQ(p.options.source, SourceKind::drive);
    EXPECT_EQ(p.options.address, 0x7F000001u);
    EXPECT_EQ(p.options.port, 30000);
    EXPECT_EQ(p.options.rate, 100.0);
    EXPECT_FALSE(p.options.count.has_value());
    EXPECT_FALSE(p.options.duration.has_value());
    EXPECT_FALSE(p.options.quiet);
    EXPECT_EQ(p.options.format, TelemetryFormat::outgauge);
    EXPECT_EQ(p.options.car, "TG");
    EXPECT_FALSE(p.options.maxRpm.has_value());
    EXPECT_FALSE(p.options.throttle.has_value());
}

TEST(Options, ValuesAreTakenFromTheNextArgumentOrAfterEquals) {
    const ParsedCommandLine p = parseCommandLine(
        {"--rpm", "6500.5", "--host=127.1.2.3", "--port", "40001", "--rate=2.5",
         "--count", "12", "--duration=3.5", "--quiet"});
    ASSERT_EQ(p.action, ParsedCommandLine::Action::run) << p.error;
    EXPECT_EQ(p.options.source, SourceKind::fixed);
    EXPECT_EQ(p.options.rpm, 6500.5);
    EXPECT_EQ(p.options.host, "127.1.2.3");
    EXPECT_EQ(p.options.address, 0x7F010203u);
    EXPECT_EQ(p.options.port, 40001);
    EXPECT_EQ(p.options.rate, 2.5);
    EXPECT_EQ(p.options.count, 12u);
    EXPECT_EQ(p.options.duration, 3.5);
    EXPECT_TRUE(p.options.quiet);

    const ParsedCommandLine csv = parseCommandLine({"--csv", "lap.csv", "--loop", "--rate", "100"});
    ASSERT_EQ(csv.action, ParsedCommandLine::Action::run) << csv.error;
    EXPECT_EQ(csv.options.source, SourceKind::csv);
    EXPECT_EQ(csv.options.csvPath, "lap.csv");
    EXPECT_TRUE(csv.options.loop);
    EXPECT_EQ(csv.options.rate, 100.0);

    // --throttle goes with --rpm or --csv in either order, and 0 is a valid position rather than a
    // missing one.
    EXPECT_EQ(parseCommandLine({"--rpm", "2600", "--throttle", "1"}).options.throttle, 1.0);
    EXPECT_EQ(parseCommandLine({"--throttle=0.95", "--csv", "lap.csv"}).options.throttle, 0.95);
    EXPECT_EQ(parseCommandLine({"--rpm", "900", "--throttle", "0"}).options.throttle, 0.0);
}

TEST(Options, FormatCarAndTheEnginesTopSpeed) {
    // Each case checks format, port, car, top speed, race-on and Forza packet size together.
    // Defaults are OutGauge on 30000, car TG, race on and Forza size 324.
    const struct {
        const char* name;
        Args args;
        TelemetryFormat format;
        std::uint16_t port;
        std::string car;
        std::optional<double> maxRpm;
        bool raceOn;
        std::size_t forzaSize;
    } cases[] = {
        {"OutGauge by name", {"--format", "outgauge"}, TelemetryFormat::outgauge, 30000, "TG", std::nullopt, true, 324},
        {"a car name", {"--car", "XRT"}, TelemetryFormat::outgauge, 30000, "XRT", std::nullopt, true, 324},
        {"four letters and digits", {"--car=fo8B", "--max-rpm", "9500"}, TelemetryFormat::outgauge, 30000, "fo8B", 9500.0, true, 324},
        {"Forza on its own port", {"--format=forza"}, TelemetryFormat::forza, 5300, "TG", std::nullopt, true, 324},
        {"an explicit port wins, either order", {"--port", "5400", "--format", "forza"}, TelemetryFormat::forza, 5400, "TG", std::nullopt, true, 324},
        {"explicit 30000 with Forza", {"--format", "forza", "--port=30000"}, TelemetryFormat::forza, 30000, "TG", std::nullopt, true, 324},
        {"Forza paused, Sled", {"--format", "forza", "--race-off", "--forza-size", "232"}, TelemetryFormat::forza, 5300, "TG", std::nullopt, false, 232},
        {"Motorsport 7 Dash", {"--forza-size=311", "--format", "forza", "--rpm", "7000", "--max-rpm", "8000.5"}, TelemetryFormat::forza, 5300, "TG", 8000.5, true, 311},
        {"Motorsport 2023", {"--format", "forza", "--forza-size", "331"}, TelemetryFormat::forza, 5300, "TG", std::nullopt, true, 331},
        {"the largest top speed", {"--max-rpm", "100000"}, TelemetryFormat::outgauge, 30000, "TG", 100000.0, true, 324},
    };
    // --format forza moves the default port to 5300, but any --port wins whatever its position. An
    // explicit 30000 is kept with Forza, so the parser must track whether a port was given, not
    // just compare it with the default.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedCommandLine p = parseCommandLine(c.args);
        ASSERT_EQ(p.action, ParsedCommandLine::Action::run) << p.error;
        EXPECT_EQ(p.options.format, c.format);
        EXPECT_EQ(p.options.port, c.port);
        EXPECT_EQ(p.options.car, c.car);
        EXPECT_EQ(p.options.maxRpm, c.maxRpm);
        EXPECT_EQ(p.options.raceOn, c.raceOn);
        EXPECT_EQ(p.options.forzaSize, c.forzaSize);
    }
}

TEST(Options, TheDriveGivesItsOwnTopAndIdleSpeedUnlessTheUserGivesOne) {
    // The drive supplies its own top speed of 7600 and idle of 900. A --max-rpm replaces only the
    // top, and the idle stays 900. A fixed speed gets no top at all, and fixed and CSV sources get
    // idle 0.
    const struct {
        Args args;
        std::optional<float> topRpm;
        float idleRpm;
    } cases[] = {
        {{}, 7600.0f, 900.0f},
        {{"--drive", "--max-rpm", "9000"}, 9000.0f, 900.0f},
        {{"--rpm", "7000"}, std::nullopt, 0.0f},
        {{"--csv", "lap.csv", "--max-rpm", "2600"}, 2600.0f, 0.0f},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        const ParsedCommandLine p = parseCommandLine(c.args);
        ASSERT_EQ(p.action, ParsedCommandLine::Action::run) << p.error;
        // These are the values put into each datagram, not the parsed options.
        const DatagramSettings d = datagramSettingsFor(p.options);
        EXPECT_EQ(d.topRpm, c.topRpm);
        EXPECT_EQ(d.idleRpm, c.idleRpm);
    }
}

// Once -h or --help is seen, later arguments are not validated, even an unknown option.
TEST(Options, HelpWinsOverEverythingAfterIt) {
    EXPECT_EQ(parseCommandLine({"--help"}).action, ParsedCommandLine::Action::help);
    EXPECT_EQ(parseCommandLine({"-h", "--bogus"}).action, ParsedCommandLine::Action::help);
}

// Messages follow two shapes: "expects ..., got 'value'" for a bad value, and "but no value was
// given" when the value is absent or the next argument is another option. Ranges differ: rate is
// above 0 and at most 100, --rpm is 0 to 100000, and --max-rpm excludes 0. Whole-number options
// reject fractions rather than truncating them. Options tied to a format or source are rejected
// without it. A repeated option and a bare positional argument are errors.
TEST(Options, BadOptionsNameTheOptionAndWhatItExpects) {
    const struct {
        Args args;
        std::string message;
    } cases[] = {
        {{"--rate", "0"}, "--rate expects datagrams per second, above 0 and at most 100, got '0'"},
        {{"--rate", "100.5"}, "--rate expects datagrams per second, above 0 and at most 100, got '100.5'"},
        {{"--rate", "-3"}, "--rate expects datagrams per second, above 0 and at most 100, got '-3'"},
        {{"--rate", "fast"}, "--rate expects datagrams per second, above 0 and at most 100, got 'fast'"},
        {{"--rate"}, "--rate expects datagrams per second, above 0 and at most 100, but no value was given"},
        {{"--rpm", "--count", "3"}, "--rpm expects an engine speed from 0 to 100000 rpm, but no value was given"},
        {{"--rpm", "-1"}, "--rpm expects an engine speed from 0 to 100000 rpm, got '-1'"},
        {{"--rpm", "7000rpm"}, "--rpm expects an engine speed from 0 to 100000 rpm, got '7000rpm'"},
        {{"--rpm=inf"}, "--rpm expects an engine speed from 0 to 100000 rpm, got 'inf'"},
        {{"--port", "0"}, "--port expects a port number from 1 to 65535, got '0'"},
        {{"--port", "65536"}, "--port expects a port number from 1 to 65535, got '65536'"},
        {{"--port", "30000.5"}, "--port expects a port number from 1 to 65535, got '30000.5'"},
        {{"--host", "127.0.0.256"}, "--host expects an IPv4 address such as 127.0.0.1, got '127.0.0.256'"},
        {{"--host", "127.0.0"}, "--host expects an IPv4 address such as 127.0.0.1, got '127.0.0'"},
        {{"--host", "127.0.0.1.5"}, "--host expects an IPv4 address such as 127.0.0.1, got '127.0.0.1.5'"},
        {{"--count", "0"}, "--count expects a whole number of datagrams, at least 1, got '0'"},
        {{"--count", "-4"}, "--count expects a whole number of datagrams, at least 1, got '-4'"},
        {{"--duration", "0"}, "--duration expects a number of seconds above 0, got '0'"},
        {{"--csv="}, "--csv expects the path of a CSV file, got ''"},
        {{"--quiet=yes"}, "--quiet takes no value, got 'yes'"},
        {{"--rpm", "3000", "--csv", "a.csv"}, "--csv cannot be combined with --rpm: choose one of --rpm, --drive or --csv"},
        {{"--rate", "10", "--rate", "20"}, "--rate given more than once"},
        {{"--loop"}, "--loop repeats a --csv trace and needs --csv"},
        {{"--format", "lfs"}, "--format expects outgauge, forza, codemasters-f1, extradata, pcars2 or ac, got 'lfs'"},
        {{"--format", "Forza"}, "--format expects outgauge, forza, codemasters-f1, extradata, pcars2 or ac, got 'Forza'"},
        {{"--format"}, "--format expects outgauge, forza, codemasters-f1, extradata, pcars2 or ac, but no value was given"},
        {{"--car", "XRTZ1"}, "--car expects a car name of 1 to 4 letters or digits, such as XRT, got 'XRTZ1'"},
        {{"--car="}, "--car expects a car name of 1 to 4 letters or digits, such as XRT, got ''"},
        {{"--car", "X T"}, "--car expects a car name of 1 to 4 letters or digits, such as XRT, got 'X T'"},
        {{"--car", "F-1"}, "--car expects a car name of 1 to 4 letters or digits, such as XRT, got 'F-1'"},
        {{"--car", "\xC3\xA9"}, "--car expects a car name of 1 to 4 letters or digits, such as XRT, got '\xC3\xA9'"},
        {{"--car", "--rpm", "3000"}, "--car expects a car name of 1 to 4 letters or digits, such as XRT, but no value was given"},
        {{"--format", "forza", "--car", "XRT"}, "--car names the car in OutGauge and ac datagrams; the other formats carry no name"},
        {{"--max-rpm", "0"}, "--max-rpm expects an engine speed above 0 and at most 100000 rpm, got '0'"},
        {{"--max-rpm", "100001"}, "--max-rpm expects an engine speed above 0 and at most 100000 rpm, got '100001'"},
        {{"--max-rpm", "high"}, "--max-rpm expects an engine speed above 0 and at most 100000 rpm, got 'high'"},
        {{"--format", "forza", "--forza-size", "96"}, "--forza-size expects the packet size in bytes: 232 311 324 331, got '96'"},
        {{"--format", "forza", "--forza-size", "324.0"}, "--forza-size expects the packet size in bytes: 232 311 324 331, got '324.0'"},
        {{"--forza-size", "324"}, "--forza-size needs --format forza"},
        {{"--race-off"}, "--race-off needs --format forza, extradata or pcars2"},
        {{"--format", "forza", "--race-off=1"}, "--race-off takes no value, got '1'"},
        {{"--format", "forza", "--format", "outgauge"}, "--format given more than once"},
        {{"--rpm", "8000", "--throttle", "1.5"}, "--throttle expects a throttle position from 0 to 1, got '1.5'"},
        {{"--rpm", "8000", "--throttle", "-0.1"}, "--throttle expects a throttle position from 0 to 1, got '-0.1'"},
        {{"--rpm", "8000", "--throttle", "full"}, "--throttle expects a throttle position from 0 to 1, got 'full'"},
        {{"--throttle", "1"}, "--throttle is for --rpm or --csv; the drive works its own throttle"},
        {{"--drive", "--throttle", "1"}, "--throttle is for --rpm or --csv; the drive works its own throttle"},
        {{"--speed", "3"}, "unknown option '--speed'"},
        {{"3000"}, "unexpected argument '3000'"},
    };
    // Each case must yield the error action and exactly the listed text, so any change to a
    // message must be mirrored here.
    for (const auto& c : cases) {
        const ParsedCommandLine p = parseCommandLine(c.args);
        EXPECT_EQ(p.action, ParsedCommandLine::Action::error) << c.message;
        EXPECT_EQ(p.error, c.message);
    }
}

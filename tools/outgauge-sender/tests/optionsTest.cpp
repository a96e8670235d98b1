#include "options.h"

#include <gtest/gtest.h>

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
}

TEST(Options, HelpWinsOverEverythingAfterIt) {
    EXPECT_EQ(parseCommandLine({"--help"}).action, ParsedCommandLine::Action::help);
    EXPECT_EQ(parseCommandLine({"-h", "--bogus"}).action, ParsedCommandLine::Action::help);
}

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
        {{"--speed", "3"}, "unknown option '--speed'"},
        {{"3000"}, "unexpected argument '3000'"},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine p = parseCommandLine(c.args);
        EXPECT_EQ(p.action, ParsedCommandLine::Action::error) << c.message;
        EXPECT_EQ(p.error, c.message);
    }
}

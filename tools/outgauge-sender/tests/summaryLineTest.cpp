/*
 * Checks summaryLine from end to end: each case parses a command line, derives the datagram
 * settings from the options, and compares the line printed for a given session result with the
 * expected text.
 */
#include "summaryLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Args = std::vector<std::string>;

namespace {

// Builds a result from a count, an rpm range and a shift-light count; every other field keeps its
// default.
SessionResult sent(std::uint64_t count, float lowest, float highest, std::uint64_t shiftLightOn = 0) {
    SessionResult r;
    r.sent = count;
    r.lowestRpm = lowest;
    r.highestRpm = highest;
    r.shiftLightOn = shiftLightOn;
    return r;
}

}  // namespace

// From the command line to the line printed at the end, through what the options
// make of the engine's top speed.
TEST(SummaryLine, SaysWhereWhatFormatAndWhichSpeeds) {
    // The defaults show in the lines: port 30000 for OutGauge and 5300 for Forza, car TG, 324
    // Forza bytes. One datagram is singular, equal lowest and highest rpm print once, and no rpm
    // is printed when none was sent.
    const struct {
        Args args;
        SessionResult result;
        std::string line;
    } cases[] = {
        {{}, sent(1050, 900.0f, 7640.0f, 103),
         "sent 1050 datagrams to 127.0.0.1:30000, OutGauge car TG, rpm 900 to 7640, shift light in 103"},
        {{"--car", "XRT", "--rpm", "7000", "--max-rpm", "7200"}, sent(1, 7000.0f, 7000.0f, 1),
         "sent 1 datagram to 127.0.0.1:30000, OutGauge car XRT, rpm 7000, shift light in 1"},
        {{"--rpm", "0", "--port", "4444"}, sent(0, 0.0f, 0.0f),
         "sent 0 datagrams to 127.0.0.1:4444, OutGauge car TG, shift light in 0"},
        {{"--format", "forza"}, sent(500, 900.0f, 7640.0f),
         "sent 500 datagrams to 127.0.0.1:5300, Forza 324 bytes, race on, max rpm 7600, rpm 900 to 7640"},
        {{"--format", "forza", "--rpm", "6000", "--race-off", "--forza-size", "232"}, sent(20, 6000.0f, 6000.0f),
         "sent 20 datagrams to 127.0.0.1:5300, Forza 232 bytes, race off, max rpm 0, rpm 6000"},
        {{"--format", "forza", "--csv", "lap.csv", "--max-rpm", "18500.5", "--host", "127.0.0.2"}, sent(3, 4000.0f, 18000.0f),
         "sent 3 datagrams to 127.0.0.2:5300, Forza 324 bytes, race on, max rpm 18500.5, rpm 4000 to 18000"},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine p = parseCommandLine(c.args);
        // A parse failure stops the test and prints the parser's error.
        ASSERT_EQ(p.action, ParsedCommandLine::Action::run) << p.error;
        EXPECT_EQ(summaryLine(c.result, p.options, datagramSettingsFor(p.options)), c.line);
    }
}

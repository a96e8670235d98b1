// The command line: what to send, in which format, where, how fast and for how long.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetryDatagram.h"

enum class SourceKind { drive, fixed, csv };

struct Options {
    SourceKind source = SourceKind::drive;
    double rpm = 0.0;            // --rpm
    std::string csvPath;         // --csv
    bool loop = false;           // --loop, with --csv
    std::optional<double> throttle;  // --throttle, with --rpm or --csv
    double rate = 100.0;         // datagrams per second
    std::string host = "127.0.0.1";
    std::uint32_t address = 0x7F000001u;  // host as a number, most significant byte first
    std::uint16_t port = 30000;  // the format's usual port unless --port is given
    TelemetryFormat format = TelemetryFormat::outgauge;
    std::string car = "TG";      // --car, OutGauge only
    std::optional<double> maxRpm;  // --max-rpm: the engine's top speed
    bool raceOn = true;          // --race-off clears it, Forza only
    std::size_t forzaSize = forzaHorizonDashSize;
    int f1Year = 2024;           // --year, codemasters-f1 only
    std::optional<std::uint64_t> count;
    std::optional<double> duration;
    bool quiet = false;
};

constexpr double maxRate = 100.0;  // the simulator itself sends no faster
constexpr std::uint16_t outGaugePort = 30000;
constexpr std::uint16_t forzaPort = 5300;
constexpr std::uint16_t codemastersPort = 20777;
constexpr std::uint16_t pcars2Port = 5606;
constexpr std::uint16_t acPort = 9996;
constexpr std::size_t acCarNameLength = 32;

struct ParsedCommandLine {
    enum class Action { run, help, error };
    Action action = Action::run;
    Options options;
    std::string error;  // names the option and what it expects
};

// `args` excludes the program name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

std::string usageText();

// What the options ask of each datagram: the format, the car and the engine's figures.
DatagramSettings datagramSettingsFor(const Options& options);

// The command-line options. Started with none, the program does exactly what
// it always did; each option asks for one new behaviour.
#pragma once

#include "platform.h"

#include "revlight/redLineLearner.h"
#include "revlight/revLightCommand.h"
#include "telemetry/telemetryFormat.h"

enum RangeMode { RANGE_FIXED, RANGE_AUTO };
enum WheelModel { WHEEL_G27, WHEEL_G29, WHEEL_G923, WHEEL_BY_ID };

const int RANGE_LOWEST_RPM = 1;
const int RANGE_HIGHEST_RPM = (int)HIGHEST_TOP_RPM;  // above it no engine turns
const DWORD OFF_AFTER_SHORTEST_MS = 100;
const DWORD OFF_AFTER_LONGEST_MS = 3600000;
const int RED_LINES_FILE_SIZE = 512;  // with the end
const DWORD CYCLE_SHORTEST_MS = 5;
const DWORD CYCLE_LONGEST_MS = 50;  // also the plain cycle's period

struct Options {
    bool given = false;  // anything on the command line; the status line then shows the range
    TelemetryFormat telemetry = TELEMETRY_OUTGAUGE;
    unsigned short port = 0;  // 0: the format's own port
    char listenAddress[16] = "127.0.0.1";
    bool listenGiven = false;  // --listen was given: it wins over a format's own address
    char fromAddress[16] = "";  // empty: datagrams from any sender count
    RangeMode range = RANGE_FIXED;
    float firstLightRpm = FIRST_LIGHT_RPM;
    float redLineRpm = RED_LINE_RPM;
    bool flash = false;
    DWORD offAfterMs = 0;  // 0: the lights keep the last speed however long the game is quiet
    WheelModel wheel = WHEEL_G27;
    DWORD wheelProductWord = 0;  // WHEEL_BY_ID: product id << 16 | vendor id, as DirectInput forms it
    // With --range auto: the file that keeps each car's red line; empty for the usual place.
    WCHAR redLinesFile[RED_LINES_FILE_SIZE] = {};
    bool redLinesNone = false;  // --red-lines none: nothing is read or written
    DWORD cycleMs = 0;  // --cycle: at most this often, woken by each new sample; 0: the plain 50 ms sleep
};

// The port to listen on (or, for a game that serves its telemetry, to ask
// at): the one asked for, or the format's own.
unsigned short listenPort(const Options& options);

enum OptionsAction { OPTIONS_RUN, OPTIONS_HELP, OPTIONS_VERSION, OPTIONS_BAD };

// Names the bad option and what it takes.
struct OptionsProblem {
    WCHAR text[256];
};

// Reads the arguments after the program's name, in the GNU form
// (`--name VALUE` or `--name=VALUE`). --help and --version act as soon as
// they are read. On OPTIONS_BAD `problem` says why.
OptionsAction parseOptions(int count, WCHAR* const* values, Options& options, OptionsProblem& problem);

extern const WCHAR OPTIONS_USAGE[];
extern const WCHAR OPTIONS_HELP_TEXT[];

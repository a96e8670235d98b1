/*
 * Reads command-line words into Options and reports the first bad one. parseOptions walks the
 * words in order, splits --name=value at the first '=' or takes the next word as the value, and
 * hands each value to a reader that checks form and range before storing it. A bad word ends the
 * walk with OPTIONS_BAD and a message from badOption; --help, -h outside Windows and --version end
 * it at once. A repeated option overwrites the earlier one, and --port is checked against the
 * format only after the last word.
 */
#include "app/options.h"

#include "app/commandLine.h"
#include "telemetry/telemetryFormats.h"

#include <cstring>
#include <cwchar>

// The usage line opens the help text too.
#define USAGE_LINE                                                                  \
    L"Usage: tachglow [--telemetry NAME|auto] [--port N] [--listen ADDRESS] [--from ADDRESS] " \
    L"[--range FIRST-RED|auto] [--flash] [--off-after SECONDS] [--cycle MS] [--wheel g27|g29|g923|VID:PID] [--red-lines FILE|none] [--help] [--version]"

// OPTIONS_USAGE and the help text's first line come from the same USAGE_LINE literal, so the two
// cannot differ.
const WCHAR OPTIONS_USAGE[] = USAGE_LINE;

const WCHAR OPTIONS_HELP_TEXT[] =
    USAGE_LINE L"\n"
    L"\n"
    L"Lights the wheel's rev lights from the game's telemetry.\n"
    L"\n"
    L"  --telemetry NAME            the game's telemetry, one of:\n"
    L"                                outgauge     LFS, BeamNG.drive (default; port 30000)\n"
    L"                                forza        Forza Motorsport and Horizon (port 5300)\n"
    L"                                codemasters  F1 22 to F1 25, DiRT Rally 2.0, DiRT 4, the WRC games (port 20777)\n"
    L"                                pcars2       Project CARS 2, Automobilista 2 (port 5606; listens on 0.0.0.0,\n"
    L"                                             every network, unless --listen says otherwise)\n"
    L"                                ac           Assetto Corsa: asks the game at 127.0.0.1, port 9996\n"
    L"                                iracing      iRacing's shared memory\n"
    L"                                assetto      Assetto Corsa and Assetto Corsa Competizione's shared memory\n"
    L"                                ams2         Automobilista 2, Project CARS 2: shared memory (\"Project CARS 2\")\n"
    L"                                raceroom     RaceRoom's shared memory\n"
    L"                                lmu          Le Mans Ultimate's shared memory\n"
    L"                                rfactor2     rFactor 2 through its shared-memory plugin\n"
    L"                                             (on Linux: the copies a bridge makes in /dev/shm)\n"
    L"                                auto         all of them at once, each on its own port (also 4444 for\n"
    L"                                             OutGauge) and the games' shared memory; the lights\n"
    L"                                             follow the game heard last\n"
    L"  --port N                    the UDP port to listen on (for ac: the game's port), not with auto\n"
    L"  --listen ADDRESS            the IPv4 address to listen on (default 127.0.0.1, this computer only;\n"
    L"                              0.0.0.0 takes telemetry from every network this computer is on)\n"
    L"  --from ADDRESS              only telemetry sent from this IPv4 address counts (with --listen 0.0.0.0)\n"
    L"  --range FIRST-RED           the first light and the red line in rpm (default 4000-7500)\n"
    L"  --range auto                follow the car: red line where the game's shift light comes on (or its own\n"
    L"                              lights say), else at 97 % of its top speed, first light at 70 % of that;\n"
    L"                              what is learned of each car is kept in the red-lines file\n"
    L"  --flash                     blink all lights at the red line, and while the game's shift light is on;\n"
    L"                              the first light blinks slowly while the game's pit limiter is on\n"
    L"  --off-after SECONDS         lights out when no telemetry has come for that long (0.1 to 3600)\n"
    L"  --cycle MS                  light the wheel at each sample, at most every MS ms (5 to 50;\n"
    L"                              10 for shift lights, 50 costs least); else every 50 ms\n"
    L"  --wheel g27|g29             the wheel to light (default g27)\n"
    L"  --wheel g923|VID:PID        a G923, or the controller with that USB vendor and product id\n"
    L"                              (four hex digits each, e.g. 0eb7:0e03)\n"
    L"  --red-lines FILE|none       with --range auto, the file that keeps each car's red line between runs\n"
    L"                              (none: keep nothing)\n"
    L"  --help                      show this text\n"
    L"  --version                   show the version\n";

// An explicit --port wins; otherwise the format's row in the table gives the port, and
// OUTGAUGE_PORT stands when findTelemetryFormat has no row.
unsigned short listenPort(const Options& options)
{
    if (options.port != 0)
        return options.port;
    const TelemetryFormatRow* row = findTelemetryFormat(options.telemetry);
    return row ? row->port : OUTGAUGE_PORT;
}

static bool sameText(const WCHAR* a, const WCHAR* b)
{
    return wcscmp(a, b) == 0;
}

// A whole number of at most `limit`, digits only.
static bool readWholeNumber(const WCHAR* text, const WCHAR** end, unsigned long limit, unsigned long& value)
{
    // At least one digit is needed and leading zeros are taken, so "007" is 7. The limit is
    // checked after each digit: with 255, "2560" fails at its fourth. On success end points at the
    // first non-digit for the caller to judge.
    const WCHAR* p = text;
    value = 0;
    if (*p < L'0' || *p > L'9')
        return false;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        value = value * 10 + (unsigned long)(*p - L'0');
        if (value > limit)
            return false;
    }
    *end = p;
    return true;
}

// "046d:c266": four hexadecimal digits of vendor, a colon, four of product.
static bool readUsbId(const WCHAR* text, DWORD& productWord)
{
    // Exactly nine characters: hex digits in either case at 0-3 and 5-8, a colon at 4; a shorter
    // text fails at its terminating 0 before anything past it is read. "046d:c266" gives vendor
    // 0x046D, product 0xC266 and the word 0xC266046D.
    DWORD vendor = 0, product = 0;
    for (int i = 0; i < 9; ++i) {
        WCHAR c = text[i];
        if (i == 4) {
            if (c != L':')
                return false;
            continue;
        }
        DWORD digit;
        if (c >= L'0' && c <= L'9')
            digit = (DWORD)(c - L'0');
        else if (c >= L'a' && c <= L'f')
            digit = (DWORD)(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F')
            digit = (DWORD)(c - L'A' + 10);
        else
            return false;
        if (i < 4)
            vendor = vendor << 4 | digit;
        else
            product = product << 4 | digit;
    }
    if (text[9] != L'\0')
        return false;
    productWord = product << 16 | vendor;
    return true;
}

static bool readPort(const WCHAR* text, unsigned short& port)
{
    const WCHAR* end = nullptr;
    unsigned long value = 0;
    // Zero is refused, "65536" fails at the limit and "80x" at its trailing character.
    if (!readWholeNumber(text, &end, 65535, value) || *end || value == 0)
        return false;
    port = (unsigned short)value;
    return true;
}

// Four decimal parts from 0 to 255 without leading zeros, kept as the dotted
// text for inet_addr: Windows' inet_addr reads "010" as octal, so such a part
// is refused rather than bound differently in the two builds.
static bool readIpv4Address(const WCHAR* text, char (&address)[16])
{
    const WCHAR* p = text;
    int written = 0;
    for (int part = 0; part < 4; ++part) {
        const WCHAR* end = nullptr;
        unsigned long value = 0;
        if (!readWholeNumber(p, &end, 255, value) || end - p > 3 || (end - p > 1 && *p == L'0'))
            return false;
        for (; p < end; ++p)
            address[written++] = (char)*p;
        if (part < 3) {
            if (*p != L'.')
                return false;
            address[written++] = '.';
            ++p;
        }
    }
    if (*p)
        return false;
    address[written] = 0;
    return true;
}

// A format's name from the table, or auto.
static bool readTelemetryName(const WCHAR* text, TelemetryFormat& format)
{
    // auto is taken before the table is searched; an unknown name leaves format unchanged.
    if (sameText(text, L"auto")) {
        format = TELEMETRY_AUTO;
        return true;
    }
    const TelemetryFormatRow* row = findTelemetryFormatNamed(text);
    if (!row)
        return false;
    format = row->format;
    return true;
}

static bool readRange(const WCHAR* text, Options& options)
{
    // "4000-7500" gives first 4000 and red 7500; "7500-4000", "4000-4000", "4000-" and
    // "4000-7500x" fail. options changes only once everything has passed.
    if (sameText(text, L"auto")) {
        options.range = RANGE_AUTO;
        return true;
    }
    const WCHAR* end = nullptr;
    unsigned long first = 0, red = 0;
    if (!readWholeNumber(text, &end, RANGE_HIGHEST_RPM, first) || *end != L'-')
        return false;
    if (!readWholeNumber(end + 1, &end, RANGE_HIGHEST_RPM, red) || *end)
        return false;
    if (first < (unsigned long)RANGE_LOWEST_RPM || first >= red)
        return false;
    options.range = RANGE_FIXED;
    options.firstLightRpm = (float)first;
    options.redLineRpm = (float)red;
    return true;
}

// Seconds with an optional fraction ("2", "0.5", "1.25"), to the nearest millisecond.
static bool readSeconds(const WCHAR* text, DWORD& milliseconds)
{
    const WCHAR* end = nullptr;
    unsigned long whole = 0;
    // The whole part is capped at the longest time in whole seconds, so whole * 1000 cannot pass
    // OFF_AFTER_LONGEST_MS; the full value is checked below.
    if (!readWholeNumber(text, &end, OFF_AFTER_LONGEST_MS / 1000, whole))
        return false;
    unsigned long fraction = 0;  // in tenths of a millisecond
    if (*end == L'.') {
        ++end;
        if (*end < L'0' || *end > L'9')
            return false;
        unsigned long scale = 1000;
        // Digits after the point weigh 1000, 100, 10 and 1 tenths of a millisecond; from the fifth
        // on scale is 0, so they are read but add nothing.
        for (; *end >= L'0' && *end <= L'9'; ++end) {
            fraction += (unsigned long)(*end - L'0') * scale;
            scale /= 10;
        }
    }
    if (*end)
        return false;
    // Tenths round half up: "1.25" gives 2500 tenths, (2500 + 5) / 10 = 250, so 1250 ms; "0.0005"
    // gives 1 ms, which the range check then judges.
    unsigned long value = whole * 1000 + (fraction + 5) / 10;
    if (value < OFF_AFTER_SHORTEST_MS || value > OFF_AFTER_LONGEST_MS)
        return false;
    milliseconds = (DWORD)value;
    return true;
}

static bool readCycle(const WCHAR* text, DWORD& milliseconds)
{
    const WCHAR* end = nullptr;
    unsigned long value = 0;
    // Whole milliseconds only: "7.5" fails on its trailing text.
    if (!readWholeNumber(text, &end, CYCLE_LONGEST_MS, value) || *end || value < CYCLE_SHORTEST_MS)
        return false;
    milliseconds = (DWORD)value;
    return true;
}

static bool readRedLinesFile(const WCHAR* text, Options& options)
{
    size_t length = wcslen(text);
    // Exactly "none", matched case-sensitively, keeps nothing; clearing the name first means a
    // later none drops a file named earlier.
    if (length == 0 || length > 500)
        return false;
    options.redLinesNone = sameText(text, L"none");
    options.redLinesFile[0] = 0;
    if (!options.redLinesNone)
        wcscpy(options.redLinesFile, text);
    return true;
}

// Copies at most 40 characters, marking a cut with "...", so that every
// message fits its buffer whatever the user typed.
static void cutText(const WCHAR* text, WCHAR (&shown)[48])
{
    // "abc" is copied as it is; a 45-character text keeps its first 40 and gains "...", 43
    // characters and the terminator within 48.
    int i = 0;
    for (; text[i] && i < 40; ++i)
        shown[i] = text[i];
    shown[i] = 0;
    if (text[i])
        wsprintfW(shown + i, L"...");
}

// The message names the option and the value as the user gave them.
static OptionsAction badOption(OptionsProblem& problem, const WCHAR* format, const WCHAR* first,
                               const WCHAR* second = L"")
{
    WCHAR shownFirst[48], shownSecond[48];
    cutText(first, shownFirst);
    cutText(second, shownSecond);
    wsprintfW(problem.text, format, shownFirst, shownSecond);
    return OPTIONS_BAD;
}

OptionsAction parseOptions(int count, WCHAR* const* values, Options& options, OptionsProblem& problem)
{
    problem.text[0] = 0;
    // given records that words were present, even when one then proves bad.
    if (count > 0)
        options.given = true;

    for (int i = 0; i < count; ++i) {
        const WCHAR* argument = values[i];
#ifndef _WIN32
        // As other Linux programs take it.
        if (sameText(argument, L"-h"))
            return OPTIONS_HELP;
#endif
        // Every word must begin with two hyphens; one starting with a single mark, as "-p" or
        // "/help", gets the hint, while a bare "5300" is an unexpected argument.
        if (argument[0] != L'-' || argument[1] != L'-') {
            if (isOptionMark(argument[0]))
                return badOption(problem, L"Unknown option: %s (options begin with two hyphens, as in --help)",
                                 argument);
            return badOption(problem, L"Unexpected argument: \"%s\"", argument);
        }

        // "--name=value" is split at the first '='.
        WCHAR name[32];
        const WCHAR* value = nullptr;
        int length = 0;
        // The name is copied up to the first '=', at most 31 characters; a longer one leaves text
        // that is not '=' and is refused as unknown rather than cut.
        while (argument[length] && argument[length] != L'=' && length < 31) {
            name[length] = argument[length];
            ++length;
        }
        name[length] = 0;
        bool inlineValue = argument[length] == L'=';
        if (argument[length] && !inlineValue)
            return badOption(problem, L"Unknown option: %s", argument);
        if (inlineValue)
            value = argument + length + 1;

        // Flags take no value, even inline: "--flash=1" fails. --help and --version return at
        // once, leaving later words unchecked.
        if (sameText(name, L"--help") || sameText(name, L"--version") || sameText(name, L"--flash")) {
            if (inlineValue)
                return badOption(problem, L"%s takes no value", name);
            if (sameText(name, L"--help"))
                return OPTIONS_HELP;
            if (sameText(name, L"--version"))
                return OPTIONS_VERSION;
            options.flash = true;
            continue;
        }

        bool known = sameText(name, L"--port") || sameText(name, L"--listen") || sameText(name, L"--telemetry") ||
                     sameText(name, L"--from") ||
                     sameText(name, L"--range") || sameText(name, L"--off-after") || sameText(name, L"--wheel") ||
                     sameText(name, L"--red-lines") || sameText(name, L"--cycle");
        if (!known)
            return badOption(problem, L"Unknown option: %s", name);
        // Without '=', the next word is the value whatever it looks like: "--port --help" reads
        // "--help" as the port and fails there.
        if (!inlineValue) {
            if (i + 1 >= count)
                return badOption(problem, L"%s needs a value", name);
            value = values[++i];
        }

        if (sameText(name, L"--port")) {
            if (!readPort(value, options.port))
                return badOption(problem, L"%s takes a whole number from 1 to 65535, not \"%s\"", name, value);
        } else if (sameText(name, L"--listen") || sameText(name, L"--from")) {
            bool listen = sameText(name, L"--listen");
            // Leading zeros are refused, so the stored text is the only spelling of its address
            // and the strcmp checks below catch every form of the two they refuse.
            if (!readIpv4Address(value, listen ? options.listenAddress : options.fromAddress))
                return badOption(problem,
                                 listen ? L"%s takes an IPv4 address in decimal such as 127.0.0.1 or 0.0.0.0, not \"%s\""
                                        : L"%s takes an IPv4 address in decimal such as 127.0.0.1 or 192.168.1.20, "
                                          L"not \"%s\"",
                                 name, value);
            // Neither is the address of one sender, so neither can say whose telemetry counts.
            if (!listen && (strcmp(options.fromAddress, "0.0.0.0") == 0 ||
                            strcmp(options.fromAddress, "255.255.255.255") == 0))
                return badOption(problem, L"%s takes the address of the computer that sends the telemetry, not \"%s\"",
                                 name, value);
            if (listen)
                options.listenGiven = true;
        } else if (sameText(name, L"--telemetry")) {
            if (!readTelemetryName(value, options.telemetry))
                return badOption(problem, L"%s takes outgauge, forza, codemasters, pcars2, ac, iracing, assetto, ams2, raceroom, lmu, "
                                 L"rfactor2 or auto, not \"%s\"",
                                 name, value);
        } else if (sameText(name, L"--range")) {
            if (!readRange(value, options))
                return badOption(problem,
                                 L"%s takes FIRST-RED (whole rpm from 1 to 30000, FIRST below RED) or auto, "
                                 L"not \"%s\"",
                                 name, value);
        } else if (sameText(name, L"--off-after")) {
            if (!readSeconds(value, options.offAfterMs))
                return badOption(problem, L"%s takes seconds from 0.1 to 3600, not \"%s\"", name, value);
        } else if (sameText(name, L"--cycle")) {
            if (!readCycle(value, options.cycleMs))
                return badOption(problem, L"%s takes 5 to 50 ms, not \"%s\"", name, value);
        } else if (sameText(name, L"--red-lines")) {
            if (!readRedLinesFile(value, options))
                return badOption(problem, L"%s takes a file name (at most 500 characters) or none, not \"%s\"",
                                 name, value);
        } else {
            // The one name left is --wheel; model names match exactly in lower case before VID:PID
            // is tried, so "G29" is refused.
            if (sameText(value, L"g27"))
                options.wheel = WHEEL_G27;
            else if (sameText(value, L"g29"))
                options.wheel = WHEEL_G29;
            else if (sameText(value, L"g923"))
                options.wheel = WHEEL_G923;
            else if (readUsbId(value, options.wheelProductWord))
                options.wheel = WHEEL_BY_ID;
            else
                return badOption(problem, L"%s takes g27, g29, g923 or VID:PID (four hex digits each), not \"%s\"",
                                 name, value);
        }
    }
    // auto listens on every format's own port.
    if (options.telemetry == TELEMETRY_AUTO && options.port != 0)
        return badOption(problem, L"%s cannot be used with --telemetry auto: each format has its own port", L"--port");
    // These checks follow the last word, so "--port 9000 --telemetry auto" fails as the reverse
    // order does; a SOURCE_POLLED format has no port, and a format without a row passes.
    const TelemetryFormatRow* row = findTelemetryFormat(options.telemetry);
    if (row && row->kind == SOURCE_POLLED && options.port != 0)
        return badOption(problem, L"%s cannot be used with a game that shares memory (%s): it has no port", L"--port",
                         L"--telemetry");
    return OPTIONS_RUN;
}

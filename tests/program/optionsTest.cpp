// The command line: how it is split, which options it takes, and what the
// program does with a bad one, --help and --version before anything opens.
#include "app/commandLine.h"
#include "app/options.h"
#include "support/programFixture.h"
#include "tachglowVersion.h"

#include <string>
#include <vector>

namespace {

// Splits one line the way the program does and returns its words as a vector, so a case can
// compare every word at once.
std::vector<std::wstring> split(const wchar_t* line)
{
    // One static object is reused by every call, so each call copies the words out as soon as the
    // split is done.
    static CommandLineArguments arguments;
    // A refused split fails the test and names the line, but the function still copies whatever
    // words the object holds.
    EXPECT_TRUE(splitCommandLine(line, arguments)) << "line: " << std::wstring(line).c_str();
    return std::vector<std::wstring>(arguments.values, arguments.values + arguments.count);
}

// Bundles what one call of parseOptions gives back: the action to take, the options as filled in,
// and the problem text.
struct Parsed {
    OptionsAction action;
    Options options;
    std::wstring problem;
};

// The words are taken by value so each one is a modifiable copy. parseOptions wants non-const
// WCHAR pointers, and &argument[0] points into that copy's buffer. The vector holds option words
// only, with no program name: parse({L"4444"}) comes back as "Unexpected argument", so the first
// word is read as an option.
Parsed parse(std::vector<std::wstring> arguments)
{
    std::vector<WCHAR*> values;
    for (auto& argument : arguments)
        values.push_back(&argument[0]);
    Parsed parsed;
    OptionsProblem problem;
    // The vector is not touched after the pointers are taken, so they stay valid for this call;
    // its size goes in as the count, the way argc does.
    parsed.action = parseOptions((int)values.size(), values.data(), parsed.options, problem);
    parsed.problem = problem.text;
    return parsed;
}

}  // namespace

// Each case shows one rule of the split. Runs of blanks and tabs separate words, and leading or
// trailing blanks give no empty words. Quotes group words and may start or end in the middle of a
// word. Backslashes are literal unless a quote follows them. In "ends with \\" two backslashes
// then a quote give one backslash, and the quote closes the group. A doubled quote inside quotes
// is one literal quote, a lone "" is an empty word, and an unclosed quote runs to the end.
TEST(CommandLineTest, SplitsAsTheWindowsRuntimeDoes)
{
    const struct {
        const wchar_t* line;
        std::vector<std::wstring> arguments;
    } cases[] = {
        {L"", {}},
        {L"tachglow.exe", {L"tachglow.exe"}},
        {L"\"C:\\Program Files\\Tachglow\\tachglow.exe\" --port 4444",
         {L"C:\\Program Files\\Tachglow\\tachglow.exe", L"--port", L"4444"}},
        {L"C:\\games\\tachglow.exe   --flash\t--range  auto  ", {L"C:\\games\\tachglow.exe", L"--flash", L"--range", L"auto"}},
        {L"t \"a b\" c\"d e\"f", {L"t", L"a b", L"cd ef"}},
        {L"t a\\\\b \\\\server\\share", {L"t", L"a\\\\b", L"\\\\server\\share"}},
        {L"t \\\"quoted\\\"", {L"t", L"\"quoted\""}},
        {L"t \"ends with \\\\\" next", {L"t", L"ends with \\", L"next"}},
        {L"t \"say \"\"hi\"\"\"", {L"t", L"say \"hi\""}},
        {L"t \"\"", {L"t", L""}},
        {L"t \"unclosed quote", {L"t", L"unclosed quote"}},
    };
    // The line is printed with a failure, since the expected vector alone does not show which line
    // it came from.
    for (const auto& c : cases)
        EXPECT_EQ(c.arguments, split(c.line)) << "line: " << std::wstring(c.line).c_str();
}

// A launcher may start the program by an unquoted path with a blank in it,
// whose pieces begin with no option mark; a word that begins with one (a
// single dash, a slash, a dash pasted from a forum) is an option, if a bad one.
TEST(CommandLineTest, AWordThatBeginsWithAnOptionMarkMakesALineOneWithOptions)
{
    const struct {
        const wchar_t* line;
        bool options;
    } cases[] = {
        {L"C:\\Users\\Jo Smith\\Downloads\\tachglow\\tachglow.exe", false},
        {L"C:\\Program Files (x86)\\Tachglow\\tachglow.exe", false},
        {L"C:\\Tools\\tachglow - Copy.exe", false},
        {L"C:\\Sim Racing \u2013 Tools\\tachglow.exe", false},
        {L"tachglow.exe 4444", false},
        {L"tachglow.exe", false},
        {L"tachglow.exe --flash", true},
        {L"C:\\Users\\Jo Smith\\tachglow.exe --range=auto", true},
        {L"tachglow.exe 4444 -p", true},
        {L"tachglow.exe -port 4444", true},
        {L"tachglow.exe /?", true},
        {L"tachglow.exe \u2014port 4444", true},
        {L"tachglow.exe \u2013\u2013port=4444", true},
    };
    // The split words, not the raw line, are what hasOptionWord judges.
    static CommandLineArguments arguments;
    for (const auto& c : cases) {
        // ASSERT stops the test at the first line the split refuses, because hasOptionWord would
        // then see stale words.
        ASSERT_TRUE(splitCommandLine(c.line, arguments));
        // A mark standing alone as its own word, like the dash in "tachglow - Copy.exe" or the en
        // dash in "Sim Racing – Tools", does not count. A bare number like 4444 does not count
        // either. A mark with more characters after it (-p, /?, an em dash before port) does
        // count.
        EXPECT_EQ(c.options, hasOptionWord(arguments)) << std::wstring(c.line).c_str();
    }
}

// Each limit is passed by one step beyond it, so the split must report failure rather than cut the
// line short.
TEST(CommandLineTest, TooManyArgumentsOrCharactersAreRefused)
{
    static CommandLineArguments arguments;
    // "t" plus COMMAND_LINE_MAX_ARGUMENTS more words makes one word over the limit.
    std::wstring many = L"t";
    for (int i = 0; i < COMMAND_LINE_MAX_ARGUMENTS; ++i)
        many += L" x";
    EXPECT_FALSE(splitCommandLine(many.c_str(), arguments));
    // The line is the maximum character count plus the two characters of "t ", so it holds more
    // than the limit.
    std::wstring longOne = L"t " + std::wstring(COMMAND_LINE_MAX_CHARACTERS, L'y');
    EXPECT_FALSE(splitCommandLine(longOne.c_str(), arguments));
}

// The port is read through listenPort rather than a field, because with no --port it depends on
// the telemetry format.
TEST(OptionsTest, NoOptionsLeaveEveryDefault)
{
    Parsed parsed = parse({});
    ASSERT_EQ(OPTIONS_RUN, parsed.action);
    // given stays false when no option word was seen; the last test uses it to tell a plain start
    // from one with options.
    EXPECT_FALSE(parsed.options.given);
    EXPECT_EQ(30000, listenPort(parsed.options));
    EXPECT_STREQ("127.0.0.1", parsed.options.listenAddress);
    EXPECT_EQ(TELEMETRY_OUTGAUGE, parsed.options.telemetry);
    EXPECT_EQ(RANGE_FIXED, parsed.options.range);
    EXPECT_EQ(4000.0f, parsed.options.firstLightRpm);
    EXPECT_EQ(7500.0f, parsed.options.redLineRpm);
    EXPECT_FALSE(parsed.options.flash);
    EXPECT_EQ(0u, parsed.options.offAfterMs);
    EXPECT_EQ(WHEEL_G27, parsed.options.wheel);
}

TEST(OptionsTest, GoodValuesOfEachOption)
{
    // Both forms, "--name value" and "--name=value", are mixed in one call to show they can be
    // combined.
    Parsed p = parse({L"--port", L"4444", L"--listen=0.0.0.0", L"--range", L"6000-8500", L"--flash",
                      L"--off-after", L"2.5", L"--wheel", L"g29"});
    ASSERT_EQ(OPTIONS_RUN, p.action) << p.problem.c_str();
    EXPECT_TRUE(p.options.given);
    EXPECT_EQ(4444, listenPort(p.options));
    EXPECT_STREQ("0.0.0.0", p.options.listenAddress);
    EXPECT_EQ(6000.0f, p.options.firstLightRpm);
    EXPECT_EQ(8500.0f, p.options.redLineRpm);
    EXPECT_TRUE(p.options.flash);
    // Seconds become milliseconds: 2.5 s gives 2500.
    EXPECT_EQ(2500u, p.options.offAfterMs);
    EXPECT_EQ(WHEEL_G29, p.options.wheel);

    // Forza listens on its own port unless one is given; the last value of an option holds.
    EXPECT_EQ(5300, listenPort(parse({L"--telemetry", L"forza"}).options));
    // A port that is given overrides the format's own port (5300 for forza), whichever order the
    // two options come in.
    EXPECT_EQ(30001, listenPort(parse({L"--telemetry=forza", L"--port=30001"}).options));
    // The earlier "1-2" is itself valid (1 is below 2), so it is the later --range auto that
    // replaces it.
    EXPECT_EQ(RANGE_AUTO, parse({L"--range", L"1-2", L"--range", L"auto"}).options.range);

    // Each format's name and its own port; --listen and --from as written.
    const struct {
        const wchar_t* name;
        TelemetryFormat format;
        // Formats with port 0 are the shared-memory games; listenPort gives 0 for them since they
        // open no socket.
        unsigned short port;
    } formats[] = {{L"outgauge", TELEMETRY_OUTGAUGE, 30000}, {L"forza", TELEMETRY_FORZA, 5300},
                   {L"codemasters", TELEMETRY_CODEMASTERS, 20777}, {L"pcars2", TELEMETRY_PCARS2, 5606},
                   {L"ac", TELEMETRY_AC, 9996}, {L"iracing", TELEMETRY_IRACING, 0},
                   {L"assetto", TELEMETRY_ASSETTO, 0}, {L"ams2", TELEMETRY_AMS2, 0},
                   {L"raceroom", TELEMETRY_RACEROOM, 0}, {L"lmu", TELEMETRY_LMU, 0},
                   {L"rfactor2", TELEMETRY_RFACTOR2, 0}};
    for (const auto& f : formats) {
        Parsed parsed = parse({L"--telemetry", f.name});
        EXPECT_EQ(f.format, parsed.options.telemetry) << f.name;
        EXPECT_EQ(f.port, listenPort(parsed.options)) << f.name;
        // Choosing a format alone never sets listenGiven.
        EXPECT_FALSE(parsed.options.listenGiven);
    }
    // auto accepts --listen and --from, though not --port (see the bad cases).
    Parsed automatic = parse({L"--telemetry=auto", L"--listen", L"0.0.0.0", L"--from", L"127.0.0.10"});
    ASSERT_EQ(OPTIONS_RUN, automatic.action) << automatic.problem.c_str();
    EXPECT_EQ(TELEMETRY_AUTO, automatic.options.telemetry);
    EXPECT_TRUE(automatic.options.listenGiven);
    EXPECT_STREQ("127.0.0.10", automatic.options.fromAddress);
    // Without --from the address is an empty string.
    EXPECT_STREQ("", parse({L"--flash"}).options.fromAddress);

    // Values are rounded to whole milliseconds. 1.0004 s is 1000.4 ms and gives 1000. 0.0995 s is
    // 99.5 ms and comes out as 100, so it passes the 0.1 s floor, while 0.09 s (90 ms) is refused.
    const struct {
        const wchar_t* option;
        const wchar_t* value;
        DWORD offAfterMs;
    } seconds[] = {{L"--off-after", L"0.1", 100}, {L"--off-after", L"3600", 3600000},
                   {L"--off-after", L"1.0004", 1000}, {L"--off-after", L"0.0995", 100}};
    for (const auto& s : seconds)
        EXPECT_EQ(s.offAfterMs, parse({s.option, s.value}).options.offAfterMs) << s.value;
    // --cycle at both ends; without it the plain sleep (0).
    EXPECT_EQ(5u, parse({L"--cycle", L"5"}).options.cycleMs);
    EXPECT_EQ(50u, parse({L"--cycle=50"}).options.cycleMs);
    EXPECT_EQ(0u, parse({L"--flash"}).options.cycleMs);

    // Both ends of the port range, 1 and 65535, are accepted.
    EXPECT_EQ(1, listenPort(parse({L"--port", L"1"}).options));
    EXPECT_EQ(65535, listenPort(parse({L"--port", L"65535"}).options));
    // The widest range the option accepts: first light at 1 and red line at 30000.
    Parsed widest = parse({L"--range", L"1-30000"});
    EXPECT_EQ(1.0f, widest.options.firstLightRpm);
    EXPECT_EQ(30000.0f, widest.options.redLineRpm);

    // The red-lines file: a name, or none; the last one given holds.
    Parsed named = parse({L"--red-lines", L"none", L"--red-lines=D:\\racing\\red lines.txt"});
    EXPECT_FALSE(named.options.redLinesNone);
    EXPECT_EQ(std::wstring(L"D:\\racing\\red lines.txt"), named.options.redLinesFile);
    Parsed none = parse({L"--red-lines", L"/tmp/red-lines", L"--red-lines", L"none"});
    EXPECT_TRUE(none.options.redLinesNone);
    // none after a file name empties the stored name as well as setting redLinesNone.
    EXPECT_EQ(0, none.options.redLinesFile[0]);
    // Exactly 500 characters is accepted; 501 is refused in the bad cases below.
    EXPECT_EQ(500u, wcslen(parse({L"--red-lines", std::wstring(500, L'x')}).options.redLinesFile));
}

// Each case expects the exact message. An unknown --name=value is reported by name only. A single
// dash, a slash or a dash-like mark gets the two-hyphens hint, and a bare word is an unexpected
// argument. A value is quoted as written, even when empty. A very long value is cut to its start
// followed by "...". The --port refusals with --telemetry=auto and with a shared-memory game do
// not depend on order, so that check comes after all words are read.
TEST(OptionsTest, BadOptionsNameTheOptionAndWhatItTakes)
{
    const struct {
        std::vector<std::wstring> arguments;
        const wchar_t* problem;
    } cases[] = {
        {{L"--colour"}, L"Unknown option: --colour"},
        {{L"--colour=red"}, L"Unknown option: --colour"},
        {{L"-p"}, L"Unknown option: -p (options begin with two hyphens, as in --help)"},
        {{L"/?"}, L"Unknown option: /? (options begin with two hyphens, as in --help)"},
        {{L"\u2014port", L"4444"}, L"Unknown option: \u2014port (options begin with two hyphens, as in --help)"},
        {{L"\u2013port"}, L"Unknown option: \u2013port (options begin with two hyphens, as in --help)"},
        {{L"4444"}, L"Unexpected argument: \"4444\""},
        {{L"--port"}, L"--port needs a value"},
        {{L"--flash", L"--range"}, L"--range needs a value"},
        {{L"--port", L"0"}, L"--port takes a whole number from 1 to 65535, not \"0\""},
        {{L"--port", L"65536"}, L"--port takes a whole number from 1 to 65535, not \"65536\""},
        {{L"--port=-1"}, L"--port takes a whole number from 1 to 65535, not \"-1\""},
        {{L"--port", L"44x"}, L"--port takes a whole number from 1 to 65535, not \"44x\""},
        {{L"--port="}, L"--port takes a whole number from 1 to 65535, not \"\""},
        {{L"--listen", L"localhost"}, L"--listen takes an IPv4 address in decimal such as 127.0.0.1 or 0.0.0.0, not \"localhost\""},
        {{L"--listen", L"127.0.0.256"}, L"--listen takes an IPv4 address in decimal such as 127.0.0.1 or 0.0.0.0, not \"127.0.0.256\""},
        {{L"--listen", L"127.0.0"}, L"--listen takes an IPv4 address in decimal such as 127.0.0.1 or 0.0.0.0, not \"127.0.0\""},
        {{L"--listen", L"127.0.0.1.5"}, L"--listen takes an IPv4 address in decimal such as 127.0.0.1 or 0.0.0.0, not \"127.0.0.1.5\""},
        {{L"--listen", L"0127.0.0.1"}, L"--listen takes an IPv4 address in decimal such as 127.0.0.1 or 0.0.0.0, not \"0127.0.0.1\""},
        {{L"--telemetry", L"OutGauge"}, L"--telemetry takes outgauge, forza, codemasters, pcars2, ac, iracing, assetto, ams2, raceroom, lmu, rfactor2 or auto, not \"OutGauge\""},
        {{L"--telemetry", L"iracing", L"--port", L"4444"}, L"--port cannot be used with a game that shares memory (--telemetry): it has no port"},
        // Windows' inet_addr reads a leading 0 as octal: refused, so both builds bind what was written.
        {{L"--listen", L"192.168.001.010"}, L"--listen takes an IPv4 address in decimal such as 127.0.0.1 or 0.0.0.0, not \"192.168.001.010\""},
        {{L"--from", L"127.0.0.01"}, L"--from takes an IPv4 address in decimal such as 127.0.0.1 or 192.168.1.20, not \"127.0.0.01\""},
        {{L"--from", L"0.0.0.0"}, L"--from takes the address of the computer that sends the telemetry, not \"0.0.0.0\""},
        {{L"--from=255.255.255.255"}, L"--from takes the address of the computer that sends the telemetry, not \"255.255.255.255\""},
        {{L"--from"}, L"--from needs a value"},
        {{L"--telemetry", L"auto", L"--port", L"4444"}, L"--port cannot be used with --telemetry auto: each format has its own port"},
        {{L"--port=4444", L"--telemetry=auto"}, L"--port cannot be used with --telemetry auto: each format has its own port"},
        {{L"--range", L"7500-7500"}, L"--range takes FIRST-RED (whole rpm from 1 to 30000, FIRST below RED) or auto, not \"7500-7500\""},
        {{L"--range", L"8000-6000"}, L"--range takes FIRST-RED (whole rpm from 1 to 30000, FIRST below RED) or auto, not \"8000-6000\""},
        {{L"--range", L"0-6000"}, L"--range takes FIRST-RED (whole rpm from 1 to 30000, FIRST below RED) or auto, not \"0-6000\""},
        {{L"--range", L"6000-30001"}, L"--range takes FIRST-RED (whole rpm from 1 to 30000, FIRST below RED) or auto, not \"6000-30001\""},
        {{L"--range", L"6000"}, L"--range takes FIRST-RED (whole rpm from 1 to 30000, FIRST below RED) or auto, not \"6000\""},
        {{L"--range", L"6000.5-8000"}, L"--range takes FIRST-RED (whole rpm from 1 to 30000, FIRST below RED) or auto, not \"6000.5-8000\""},
        {{L"--off-after", L"0.09"}, L"--off-after takes seconds from 0.1 to 3600, not \"0.09\""},
        {{L"--off-after", L"3600.001"}, L"--off-after takes seconds from 0.1 to 3600, not \"3600.001\""},
        {{L"--off-after", L"1."}, L"--off-after takes seconds from 0.1 to 3600, not \"1.\""},
        {{L"--off-after", L"1s"}, L"--off-after takes seconds from 0.1 to 3600, not \"1s\""},
        {{L"--cycle", L"4"}, L"--cycle takes 5 to 50 ms, not \"4\""},
        {{L"--cycle", L"51"}, L"--cycle takes 5 to 50 ms, not \"51\""},
        {{L"--cycle", L"0"}, L"--cycle takes 5 to 50 ms, not \"0\""},
        {{L"--cycle=10ms"}, L"--cycle takes 5 to 50 ms, not \"10ms\""},
        {{L"--cycle"}, L"--cycle needs a value"},
        {{L"--wheel", L"g25"}, L"--wheel takes g27, g29, g923 or VID:PID (four hex digits each), not \"g25\""},
        {{L"--flash=yes"}, L"--flash takes no value"},
        {{L"--red-lines="}, L"--red-lines takes a file name (at most 500 characters) or none, not \"\""},
        {{L"--red-lines", std::wstring(501, L'x')},
         L"--red-lines takes a file name (at most 500 characters) or none, not \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\""},
        {{L"--port", std::wstring(100, L'9')},
         L"--port takes a whole number from 1 to 65535, not \"9999999999999999999999999999999999999999...\""},
    };
    // Every bad case must give OPTIONS_BAD, not just a problem text.
    for (const auto& c : cases) {
        Parsed parsed = parse(c.arguments);
        EXPECT_EQ(OPTIONS_BAD, parsed.action) << c.problem;
        EXPECT_EQ(std::wstring(c.problem), parsed.problem);
    }
}

// Parsing reacts when it reaches --help or --version. A later bad word is never read, so --flash
// --help --bogus shows help, while --bogus before --help is reported first. --help=1 is bad
// because help takes no value.
TEST(OptionsTest, HelpAndVersionActWhereTheyStand)
{
    EXPECT_EQ(OPTIONS_HELP, parse({L"--help"}).action);
    EXPECT_EQ(OPTIONS_VERSION, parse({L"--version"}).action);
    EXPECT_EQ(OPTIONS_HELP, parse({L"--flash", L"--help", L"--bogus"}).action);
    EXPECT_EQ(OPTIONS_BAD, parse({L"--bogus", L"--help"}).action);
    EXPECT_EQ(OPTIONS_BAD, parse({L"--help=1"}).action);
}

// What the program itself does with its command line, before it opens anything.
class ProgramOptionsTest : public ProgramTest {
protected:
    // Checks that no window class, window, DirectInput call, thread or receive socket was created.
    void expectNothingOpened()
    {
        EXPECT_TRUE(world->windowClasses().empty());
        EXPECT_TRUE(world->windows().empty());
        EXPECT_TRUE(world->directInputCalls().empty());
        EXPECT_TRUE(world->threads().empty());
        EXPECT_EQ(INVALID_SOCKET, process.receiveSocket);
    }
};

// A wheel is attached in each case so that the refusal comes from the option alone. The program
// must exit with E_INVALIDARG after one ownerless error box, before opening anything.
TEST_F(ProgramOptionsTest, ABadOptionIsOneBoxAndInvalidArgBeforeAnythingOpens)
{
    const struct {
        const wchar_t* commandLine;
        const wchar_t* problem;
    } cases[] = {
        {L"tachglow.exe --range 8000-6000",
         L"--range takes FIRST-RED (whole rpm from 1 to 30000, FIRST below RED) or auto, not \"8000-6000\""},
        {L"\"C:\\Tachglow\\tachglow.exe\" --port", L"--port needs a value"},
        {L"tachglow.exe --wheel=g25", L"--wheel takes g27, g29, g923 or VID:PID (four hex digits each), not \"g25\""},
        {L"tachglow.exe --cycle 100", L"--cycle takes 5 to 50 ms, not \"100\""},
        {L"tachglow.exe -port 4444", L"Unknown option: -port (options begin with two hyphens, as in --help)"},
        {L"tachglow.exe /?", L"Unknown option: /? (options begin with two hyphens, as in --help)"},
        {L"tachglow.exe \u2014port 4444", L"Unknown option: \u2014port (options begin with two hyphens, as in --help)"},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh process, since the box list and exit code are checked per run.
        freshProcess();
        attachWheel();
        world->setCommandLine(c.commandLine);
        startProgram();
        EXPECT_EQ((int)E_INVALIDARG, exitCode());
        auto boxes = world->messageBoxes();
        ASSERT_EQ(1u, boxes.size());
        // The box holds the problem, a blank line, then the usage text.
        EXPECT_EQ(std::wstring(c.problem) + L"\n\n" + OPTIONS_USAGE, boxes[0].text);
        EXPECT_EQ(L"Tachglow", boxes[0].caption);
        EXPECT_EQ(nullptr, boxes[0].owner);
        EXPECT_EQ((UINT)MB_ICONERROR, boxes[0].type);
        expectNothingOpened();
    }
}

// No wheel is attached here, yet the exit code is 0, so help and version are answered before any
// wheel is looked for.
TEST_F(ProgramOptionsTest, HelpAndVersionAreShownInABoxAndEndWithZero)
{
    const struct {
        const wchar_t* commandLine;
        std::wstring text;
    } cases[] = {
        {L"tachglow.exe --help", OPTIONS_HELP_TEXT},
        {L"tachglow.exe --version", L"Tachglow " TACHGLOW_VERSION_W},
    };
    for (const auto& c : cases) {
        freshProcess();
        world->setCommandLine(c.commandLine);
        startProgram();
        EXPECT_EQ(0, exitCode());
        auto boxes = world->messageBoxes();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(c.text, boxes[0].text);
        EXPECT_EQ(L"Tachglow", boxes[0].caption);
        EXPECT_EQ((UINT)MB_ICONINFORMATION, boxes[0].type);
        expectNothingOpened();
    }
}

TEST_F(ProgramOptionsTest, WheelG29TakesOnlyTheG29)
{
    // Laid out as PID << 16 | VID, as the next test describes.
    const DWORD G29_PRODUCT = 0xC24F046D;
    standin::ScriptedController g27, g29;
    g27.productWord = G27_PRODUCT;
    g29.productWord = G29_PRODUCT;
    // The controllers are attached in order, so the G27 is controller 0 and the G29 is controller
    // 1.
    world->attach(g27);
    world->attach(g29);
    world->setCommandLine(L"tachglow.exe --wheel g29");
    startAndRunFirstCycle();
    // The controller of the first Escape call is the one the program took.
    EXPECT_EQ(1, calls("Escape").at(0).controller);
    EXPECT_EQ(0, closeAndExit());

    // Without the option the G27 is taken, as always; with it, a lone G27 is not enough.
    freshProcess();
    world->attach(g27);
    world->setCommandLine(L"tachglow.exe --wheel g29");
    startProgram();
    EXPECT_EQ((int)E_FAIL, exitCode());
    auto boxes = world->messageBoxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"G29 not found", boxes[0].caption);
    EXPECT_EQ(L"G29 wheel not found. Is the device connected and set to native mode?\n"
              L"A G27 is plugged in: start Tachglow with --wheel g27.",
              boxes[0].text);
}

// --wheel g923 takes either of the G923's ids; --wheel VID:PID the controller
// whose product word is PID << 16 | VID, and nothing else. When the wheel
// asked for is missing, the text names a known wheel that is there (on
// Linux always; the Windows build's texts are the program's first ones).
TEST_F(ProgramOptionsTest, WheelG923AndWheelVidPidTakeOnlyTheirController)
{
    // taken is the index of a controller in attached order; caption and text are checked only when
    // taken is -1.
    const struct {
        const wchar_t* commandLine;
        std::vector<DWORD> attached;
        int taken;                 // -1: not found
        const wchar_t* caption;    // when not found
        const wchar_t* text;       // the not-found text
    } cases[] = {
        {L"tachglow.exe --wheel g923", {G27_PRODUCT, 0xC266046D}, 1, nullptr, nullptr},
        {L"tachglow.exe --wheel g923", {0xC267046D}, 0, nullptr, nullptr},
        {L"tachglow.exe --wheel g923", {0xC24F046D, G27_PRODUCT}, -1, L"G923 not found",
         L"G923 wheel not found. Is the device connected?\nA G29 is plugged in: start Tachglow with --wheel g29."},
        {L"tachglow.exe --wheel 0eb7:0e03", {G27_PRODUCT, 0x0E030EB7}, 1, nullptr, nullptr},
        {L"tachglow.exe --wheel=0EB7:0E03", {0x0E030EB7}, 0, nullptr, nullptr},
        {L"tachglow.exe --wheel 0eb7:0e03", {0x0EB70E03, 0xC298046D}, -1, L"Wheel not found",
         L"No controller 0eb7:0e03 found. Is the device connected?\nA G27 is plugged in: start Tachglow with --wheel g27."},
        {L"tachglow.exe", {0xC267046D}, -1, L"G27 not found",
         L"G27 wheel not found. Is the device connected and set to native mode?\n"
         L"A G923 is plugged in: start Tachglow with --wheel g923."},
        // A controller the program does not know by name gets no line.
        {L"tachglow.exe --wheel g29", {0x0E030EB7}, -1, L"G29 not found",
         L"G29 wheel not found. Is the device connected and set to native mode?"},
    };
    for (const auto& c : cases) {
        freshProcess();
        for (DWORD word : c.attached) {
            standin::ScriptedController controller;
            controller.productWord = word;
            world->attach(controller);
        }
        world->setCommandLine(c.commandLine);
        // A taken case runs a cycle and closes; continue skips the not-found checks, which would
        // fail on such a run.
        if (c.taken >= 0) {
            startAndRunFirstCycle();
            EXPECT_EQ(c.taken, calls("Escape").at(0).controller) << c.commandLine;
            EXPECT_EQ(0, closeAndExit());
            continue;
        }
        startProgram();
        EXPECT_EQ((int)E_FAIL, exitCode()) << c.commandLine;
        auto boxes = world->messageBoxes();
        ASSERT_EQ(1u, boxes.size()) << c.commandLine;
        EXPECT_EQ(c.caption, boxes[0].caption);
        EXPECT_EQ(c.text, boxes[0].text) << c.commandLine;
    }

    // Each half must be exactly four hex digits joined by a colon with nothing after, and a name
    // must match exactly.
    for (const wchar_t* bad : {L"0eb7:e03", L"0eb7-0e03", L"0eb7:0e03x", L"eb7:00e03", L"0eg7:0e03", L"g923x"}) {
        Parsed parsed = parse({L"--wheel", bad});
        EXPECT_EQ(OPTIONS_BAD, parsed.action) << bad;
    }
}

// Started by an unquoted path with a blank in it (a Run-key entry, a
// launcher), the program starts plainly: no box, the plain line, its port.
TEST_F(ProgramOptionsTest, AnUnquotedPathWithABlankIsThePlainStart)
{
    // The path splits into words with no option mark, so the program starts as with no options.
    attachWheel();
    world->setCommandLine(L"C:\\Users\\Jo Smith\\Downloads\\tachglow\\tachglow.exe");
    startAndRunFirstCycle();
    EXPECT_FALSE(process.options.given);
    EXPECT_TRUE(world->messageBoxes().empty());
    // The status text gets no "Range" part on this plain start.
    EXPECT_EQ(std::wstring::npos, statusText().find(L"Range")) << statusText().c_str();
    // The socket is opened on the default port, unlike the refused starts above.
    EXPECT_NE(INVALID_SOCKET, process.receiveSocket);
    EXPECT_EQ(0, closeAndExit());
}

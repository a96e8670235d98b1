// Text as the program makes it: wsprintfW with the conversions and formats the
// program uses, and the C runtime's "%g" for the speed in the status line.
#include "fixtures.h"
#include "harness.h"
#include "status/statusLine.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

using namespace conformance;

namespace {

const WCHAR untouched = L'#';

}  // namespace

CONFORMANCE_CASE(formatting, wsprintfWConversionsAndTheProgramsFormats)
{
    struct FormatRow {
        const char* label;
        int (*format)(LPWSTR out);
        const wchar_t* expected;
    };
    const FormatRow rows[] = {
        {"%s", [](LPWSTR out) { return wsprintfW(out, L"[%s]", L"Access denied"); }, L"[Access denied]"},
        {"%S", [](LPWSTR out) { return wsprintfW(out, L"[%S]", "-3.40282e+38"); }, L"[-3.40282e+38]"},
        {"%d", [](LPWSTR out) { return wsprintfW(out, L"%d %d %d", 0, -32768, (int)0x80000000); },
         L"0 -32768 -2147483648"},
        {"%u", [](LPWSTR out) { return wsprintfW(out, L"%u %u", 11u, 0xFFFFFFFFu); }, L"11 4294967295"},
        {"%08lX", [](LPWSTR out) { return wsprintfW(out, L"%08lX %08lX", (DWORD)0x8007001E, (DWORD)0x1); },
         L"8007001E 00000001"},
        {"%s: %s", [](LPWSTR out) { return wsprintfW(out, L"%s: %s", L"Acq error", L"Not acquired"); },
         L"Acq error: Not acquired"},
        {"the status line",
         [](LPWSTR out) {
             return wsprintfW(out, L"%s %s %s X-axis: %d Acqs: %d RPM: %S", L"Poll error: OK", L"Acq error: OK",
                              L"Send RPM error: 80070057", -32768, 11, "250.5");
         },
         L"Poll error: OK Acq error: OK Send RPM error: 80070057 X-axis: -32768 Acqs: 11 RPM: 250.5"},
        {"the data format error",
         [](LPWSTR out) { return wsprintfW(out, L"%08lX error setting data format", (DWORD)E_INVALIDARG); },
         L"80070057 error setting data format"},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        const FormatRow& r = rows[i];
        Row row(i, r.label);
        WCHAR out[1100];
        for (WCHAR& c : out)
            c = untouched;
        int length = r.format(out);
        std::wstring expected = r.expected;
        expectEqual(expected, std::wstring(out, length > 0 && length < 1100 ? (size_t)length : 0), HERE, "the text");
        expectEqual((long long)expected.size(), length, HERE, "the answer");
        check(out[expected.size()] == L'\0' && out[expected.size() + 1] == untouched, HERE,
              "not one null after the text and nothing beyond it");
    }
}

// The status line is made in a buffer of 1024 characters because wsprintfW
// never writes more: 1023 characters and the null, however long the text.
// A text that fills the 1023 is taken as cut, and the answer is then 1024,
// one more than was written; the program never reads the answer.
CONFORMANCE_CASE(formatting, wsprintfWWritesAtMost1024Characters)
{
    knownDifference("Wine and Windows' documentation",
                    "Wine answers 1024 for a text that fills the buffer, where the documentation speaks of the "
                    "characters stored (1023); not seen on Windows here, the answer checked is Wine's");
    const size_t lengths[] = {1022, 1023, 1024, 3000};
    for (size_t i = 0; i < sizeof(lengths) / sizeof(lengths[0]); ++i) {
        Row row(i, std::to_string((unsigned)lengths[i]) + " characters");
        std::wstring text(lengths[i], L'x');
        WCHAR out[1100];
        for (WCHAR& c : out)
            c = untouched;
        int length = wsprintfW(out, L"%s", text.c_str());
        size_t kept = lengths[i] < 1023 ? lengths[i] : 1023;
        expectEqual(kept < 1023 ? (long long)kept : 1024, length, HERE, "the answer");
        expectEqual(text.substr(0, kept), std::wstring(out, kept), HERE, "the text kept");
        check(out[kept] == L'\0', HERE, "no null after the text kept");
        check(out[1024] == untouched, HERE, "wsprintfW wrote past 1024 characters");
    }
}

// "%g" of the float the status line shows, through snprintf into 16 bytes as
// the program does it, and through the program's own formatSpeed. Any float
// can come in a datagram; speeds below 100 (the negative ones, -inf, the tiny
// ones) are replaced by 5000 before they are shown, NaN of either sign is not.
CONFORMANCE_CASE(formatting, percentGOfTheSpeeds)
{
    struct SpeedRow {
        const char* label;
        uint32_t bits;       // the float's bit pattern, so NaN keeps its sign
        const char* glibc;   // the Linux build's text
        const char* mingw;   // the Windows build's text
    };
    const SpeedRow rows[] = {
        {"0", 0x00000000, "0", "0"},
        {"100", 0x42C80000, "100", "100"},
        {"250.5", 0x437A8000, "250.5", "250.5"},
        {"5000", 0x459C4000, "5000", "5000"},
        {"7500", 0x45EA6000, "7500", "7500"},
        {"12345678", 0x4B3C614E, "1.23457e+07", "1.23457e+07"},
        {"FLT_MAX", 0x7F7FFFFF, "3.40282e+38", "3.40282e+38"},
        {"-FLT_MAX", 0xFF7FFFFF, "-3.40282e+38", "-3.40282e+38"},
        {"FLT_MIN", 0x00800000, "1.17549e-38", "1.17549e-38"},
        {"FLT_TRUE_MIN", 0x00000001, "1.4013e-45", "1.4013e-45"},
        {"-0", 0x80000000, "-0", "-0"},
        {"-250.5", 0xC37A8000, "-250.5", "-250.5"},
        {"1.5", 0x3FC00000, "1.5", "1.5"},
        {"0.1", 0x3DCCCCCD, "0.1", "0.1"},
        {"0.0001, the last fixed form", 0x38D1B717, "0.0001", "0.0001"},
        {"0.00001, the first exponent form below", 0x3727C5AC, "1e-05", "1e-05"},
        {"0.000123456", 0x390173F8, "0.000123456", "0.000123456"},
        {"123.456789, rounded to six digits", 0x42F6E9E0, "123.457", "123.457"},
        {"7462.12", 0x45E930F6, "7462.12", "7462.12"},
        {"123456, the largest fixed form", 0x47F12000, "123456", "123456"},
        {"999999", 0x497423F0, "999999", "999999"},
        {"999999.5, a tie rounded up to 1e+06", 0x497423F8, "1e+06", "1e+06"},
        {"1234565, a tie rounded to even", 0x4996B428, "1.23456e+06", "1.23456e+06"},
        {"1234575, a tie rounded to even", 0x4996B478, "1.23458e+06", "1.23458e+06"},
        {"1e10", 0x501502F9, "1e+10", "1e+10"},
        {"NaN", 0x7FC00000, "nan", "nan"},
        // x86's own NaN, the one 0/0 gives, has the sign bit set. MinGW-w64's
        // printf (the one the Windows build links, statically) drops the sign
        // of a NaN; glibc keeps it.
        {"-NaN", 0xFFC00000, "-nan", "nan"},
        {"+inf", 0x7F800000, "inf", "inf"},
        {"-inf", 0xFF800000, "-inf", "-inf"},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        const SpeedRow& r = rows[i];
        Row row(i, r.label);
        float value;
        memcpy(&value, &r.bits, sizeof(value));
        if (strcmp(r.glibc, r.mingw) != 0) {
            std::string reason = std::string(r.label) + ": glibc gives \"" + r.glibc + "\", MinGW-w64 \"" + r.mingw + "\"";
            knownDifference("MinGW-w64 runtime and glibc", reason.c_str());
        }
#ifdef _WIN32
        const std::string expected = r.mingw;
#else
        const std::string expected = r.glibc;
#endif
        char text[16];
        memset(text, '#', sizeof(text));
        int length = snprintf(text, 16, "%g", (double)value);
        check(length >= 0 && length < 16, HERE, "snprintf's answer %d does not fit 16 bytes", length);
        expectEqual(expected, std::string(text, strnlen(text, sizeof(text))), HERE, "snprintf's text");
        // The program writes a NaN itself, so that its line is the same in both builds.
        const std::string program = value != value ? "nan" : expected;
        expectEqual(program, std::string(formatSpeed(value).text), HERE, "the program's formatSpeed");
    }
}

// The program writes "%g" of the speed itself (the C runtime's printf is most of
// the Windows executable): its text is the runtime's for floats all over the
// range, the integers that end in a tie at the seventh digit among them.
CONFORMANCE_CASE(formatting, percentGOfFloatsAllOverTheRange)
{
    uint32_t state = 12345;  // a fixed linear congruential sequence of bit patterns
    int compared = 0, differing = 0;
    auto compare = [&](float value) {
        if (value != value)
            return;
        char runtime[32];
        snprintf(runtime, sizeof(runtime), "%g", (double)value);
        SpeedText program = formatSpeed(value);
        ++compared;
        if (strcmp(runtime, program.text) != 0 && ++differing <= 5)
            check(false, HERE, "%g: the runtime writes \"%s\", the program \"%s\"", (double)value, runtime, program.text);
    };
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        float value;
        memcpy(&value, &state, sizeof(value));
        compare(value);
    }
    for (uint32_t n = 1000005; n < 16777216; n += 10)
        compare((float)n);
    for (uint32_t bits = 0x3F800000; bits < 0x3F800000 + 100000; ++bits) {  // from 1.0 up, float by float
        float value;
        memcpy(&value, &bits, sizeof(value));
        compare(value);
    }
    expectEqual(0, differing, HERE, "floats written otherwise than by the runtime");
    check(compared > 1000000, HERE, "only %d floats compared", compared);
}

// What one update cycle must show, worked out from what the wheel was told
// and answered, for runs whose inputs are generated (the soak, the fuzz
// target) rather than written out case by case.
#pragma once

#include "win32-standin/platform.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace oracle {

const HRESULT ACCESS_DENIED = (HRESULT)0x80070005;
const HRESULT NOT_ACQUIRED = (HRESULT)0x8007000C;
const HRESULT INPUT_LOST = (HRESULT)0x8007001E;
const HRESULT ALREADY_ACQUIRED = (HRESULT)0x800700AA;
const HRESULT INVALID_ARG = (HRESULT)0x80070057;
const HRESULT NOT_INITIALIZED = (HRESULT)0x80070015;
const HRESULT GENERIC_FAILURE = (HRESULT)0x80004005;

// The names of the results the wheel commonly gives; others as eight
// uppercase hexadecimal digits.
inline std::wstring codeText(HRESULT code)
{
    switch (code) {
    case 0:
        return L"OK";
    case ACCESS_DENIED:
        return L"Access denied";
    case NOT_ACQUIRED:
        return L"Not acquired";
    case INPUT_LOST:
        return L"Input lost";
    case ALREADY_ACQUIRED:
        return L"Aquired";
    default: {
        wchar_t hex[16];
        swprintf(hex, 16, L"%08X", (unsigned)code);
        return hex;
    }
    }
}

// The speed as the line shows it: the C library's "%g", widened; a NaN of
// either sign is "nan" in every build.
inline std::wstring percentG(float rpm)
{
    if (rpm != rpm)
        return L"nan";
    char text[64];
    snprintf(text, sizeof(text), "%g", (double)rpm);
    return std::wstring(text, text + strlen(text));
}

inline float floatAt(const unsigned char* bytes)
{
    float value;
    memcpy(&value, bytes, sizeof(value));
    return value;
}

inline uint32_t wordAt(const unsigned char* bytes)
{
    uint32_t value;
    memcpy(&value, bytes, sizeof(value));
    return value;
}

inline bool sameBits(float a, float b)
{
    return memcmp(&a, &b, sizeof(a)) == 0;
}

// The speed the wheel gets for a published one: the fallback below the
// floor, anything else (a NaN too) as it is.
inline float sentFor(float published)
{
    return published < 100.0f ? 5000.0f : published;
}

// What the update thread did to the wheel in one cycle, as the wheel saw it.
struct CycleSeen {
    int polls = 0, reads = 0, escapes = 0;
    HRESULT poll = 0, read = 0, escape = 0;
    std::vector<HRESULT> acquires;
    LONG xAxisGiven = 0;  // by the read, when there was one
    std::vector<unsigned char> record;

    void clear()
    {
        polls = reads = escapes = 0;
        acquires.clear();
        record.clear();
    }
    // The X axis the program holds after this cycle, given the one before.
    LONG xAxisAfter(LONG before) const { return reads && SUCCEEDED(read) ? xAxisGiven : before; }
    bool readSkipped() const { return poll == INVALID_ARG || poll == NOT_INITIALIZED || poll == ACCESS_DENIED; }
};

// The status line of a cycle. The acquisition text is that of the poll
// step's last Acquire (the step tries until one answers exactly 0, six times
// at most), or OK when the poll succeeded and the step made none.
inline std::wstring expectedLine(const CycleSeen& seen, LONG xAxis, float sent)
{
    size_t pollStep = 0;
    if (FAILED(seen.poll)) {
        while (pollStep < 6 && pollStep < seen.acquires.size() &&
               (pollStep == 0 || seen.acquires[pollStep - 1] != 0))
            ++pollStep;
    }
    return L"Poll error: " + codeText(seen.reads ? seen.read : seen.poll) + L" Acq error: " +
           codeText(pollStep ? seen.acquires[pollStep - 1] : 0) + L" Send RPM error: " + codeText(seen.escape) +
           L" X-axis: " + std::to_wstring(xAxis) + L" Acqs: " + std::to_wstring(seen.acquires.size()) + L" RPM: " +
           percentG(sent);
}

// The calls of a cycle are what the design allows, and the escape record
// carries the speed sent with the two fixed thresholds.
inline bool callsAndRecordRight(const CycleSeen& seen, float sent)
{
    return seen.polls == 1 && seen.escapes == 1 && seen.reads == (seen.readSkipped() ? 0 : 1) &&
           seen.acquires.size() >= (FAILED(seen.poll) ? 2u : 1u) && seen.acquires.size() <= 11 &&
           seen.record.size() == 20 && wordAt(&seen.record[0]) == 20 && wordAt(&seen.record[4]) == 1 &&
           sameBits(floatAt(&seen.record[8]), sent) && floatAt(&seen.record[12]) == 4000.0f &&
           floatAt(&seen.record[16]) == 7500.0f;
}

}  // namespace oracle

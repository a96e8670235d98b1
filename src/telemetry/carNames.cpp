/*
 * Builds car names for games that send none, and checks names against each source's form. A single
 * table pairs each nameless source with its naming kind and note text, and both the check and the
 * note read from it. Any source not in the table accepts any name.
 */
#include "telemetry/carNames.h"

#include <cstring>

enum NamelessKind {
    NAMED_BY_NUMBER,   // "car 2345"
    NAMED_BY_TOP_RPM,  // "F1 2024, 13000"
};

// The formats whose games send no car name.
static const struct {
    const char* source;
    NamelessKind kind;
    const char* form;
} NAMELESS_SOURCES[] = {
    {"forza", NAMED_BY_NUMBER, "\"car NUMBER\", the car's number in the game's list"},
    {"codemasters", NAMED_BY_TOP_RPM, "\"GAME, TOP SPEED\", e.g. \"F1 2024, 13000\""},
    {"pcars2", NAMED_BY_TOP_RPM, "\"GAME, TOP SPEED\", e.g. \"Automobilista 2, 8500\""},
};

// Top speeds outside this range name no car; an example is a top speed of 0 before F1's first car
// status.
static const int LOWEST_NAMING_RPM = 100;
static const int HIGHEST_NAMING_RPM = 30000;

// Appends the decimal digits of a positive number; returns the new length.
static int appendNumber(unsigned char (&name)[CAR_NAME_SIZE], int length, unsigned long number)
{
    char digits[12];
    int count = 0;
    do {
        digits[count++] = (char)('0' + number % 10);
        number /= 10;
    } while (number && count < (int)sizeof(digits));
    // Copies from the highest digit down and stops one byte short of the end, so the name stays
    // null-terminated and a long number loses its lowest digits.
    while (count && length < CAR_NAME_SIZE - 1)
        name[length++] = (unsigned char)digits[--count];
    return length;
}

void nameCarByNumber(TelemetrySample& sample, long number)
{
    memset(sample.car, 0, sizeof(sample.car));
    if (number <= 0)
        return;
    memcpy(sample.car, "car ", 4);
    appendNumber(sample.car, 4, (unsigned long)number);
}

void nameCarByTopRpm(TelemetrySample& sample)
{
    sample.namesCarByTopRpm = true;
    memset(sample.car, 0, sizeof(sample.car));
    // Written as "not within" so that a NaN names no car.
    float top = sample.topRpm;
    if (!(top >= LOWEST_NAMING_RPM && top <= HIGHEST_NAMING_RPM))
        return;
    int length = (int)strnlen(sample.game, sizeof(sample.game));
    memcpy(sample.car, sample.game, length);
    memcpy(sample.car + length, ", ", 2);
    // Rounds to whole rpm, so 12999.6 gives "F1 2024, 13000".
    appendNumber(sample.car, length + 2, (unsigned long)(top + 0.5f));
}

static bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool carNameFitsSource(const char* source, const unsigned char* name, int length)
{
    for (const auto& nameless : NAMELESS_SOURCES) {
        if (strcmp(nameless.source, source) != 0)
            continue;
        int digits = 0;
        // Counts trailing digits. A name must end in one to five of them, the first not 0. For "F1
        // 2024, 13000" the length is 14 with five digits and ", " at 7 and 8, so it fits. "car
        // 0123" is refused.
        while (digits < length && isDigit(name[length - 1 - digits]))
            ++digits;
        if (digits == 0 || digits > 5 || name[length - digits] == '0')
            return false;
        if (nameless.kind == NAMED_BY_NUMBER)
            return length - digits == 4 && memcmp(name, "car ", 4) == 0;
        return length - digits > 2 && name[length - digits - 1] == ' ' && name[length - digits - 2] == ',';
    }
    return true;
}

const char* carNameForm(const char* source)
{
    for (const auto& nameless : NAMELESS_SOURCES) {
        if (strcmp(nameless.source, source) == 0)
            return nameless.form;
    }
    return nullptr;
}

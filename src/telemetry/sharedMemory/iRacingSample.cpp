// iRacing: variables found by name in the table the header points at, read
// from the row with the largest tick count; the car and its lights from the
// session text.
#include "telemetry/sharedMemory/mappingLayouts.h"
#include "telemetry/sharedMemory/sampleFields.h"
#include "telemetry/sharedMemory/sharedMemorySample.h"

#include <cstddef>

namespace {

// Where a variable's first element sits in the snapshot, or 0 when the
// table has no variable of that name and type, or its value lies outside.
size_t findVariable(const unsigned char* snapshot, size_t size, const char* name, int type, size_t rowOffset,
                    size_t rowLength)
{
    // The table's offset and count come from the snapshot's header; a negative value, or a table
    // that runs past the view, finds nothing.
    int32_t count = readS32(snapshot, IRACING_VARIABLE_COUNT);
    int32_t table = readS32(snapshot, IRACING_VARIABLE_HEADER_OFFSET);
    if (count < 0 || table < 0 || !fits((size_t)table, (size_t)count * IRACING_VARIABLE_HEADER_SIZE, size))
        return 0;
    size_t nameLength = strlen(name);
    for (int32_t k = 0; k < count; ++k) {
        const unsigned char* header = snapshot + table + IRACING_VARIABLE_HEADER_SIZE * k;
        // A match needs the name's bytes followed by a zero byte, so "RPM" does not match a longer
        // name that begins with it.
        if (memcmp(header + IRACING_VARIABLE_NAME, name, nameLength) != 0 ||
            header[IRACING_VARIABLE_NAME + nameLength] != 0)
            continue;
        // A name found with another type ends the search with 0; later entries are not tried.
        if (readS32(header, IRACING_VARIABLE_TYPE) != type)
            return 0;
        int32_t offset = readS32(header, IRACING_VARIABLE_OFFSET);
        // The width depends on the type: 1 byte for bool and char, 8 for double, 4 otherwise. The
        // whole value must lie inside the row.
        size_t width = type == IRACING_BOOL || type == IRACING_CHAR ? 1 : type == IRACING_DOUBLE ? 8 : 4;
        if (offset < 0 || !fits((size_t)offset, width, rowLength))
            return 0;
        // The offset counts from the row's start: a row at 0x9000 with offset 12 gives 0x900C.
        return rowOffset + (size_t)offset;
    }
    return 0;
}

// The first place of `key` in [from, end), or null.
const char* findKey(const char* from, const char* end, const char* key)
{
    size_t length = strlen(key);
    // The loop stops when fewer bytes remain than the key's length, so memcmp never reads past
    // end.
    for (const char* p = from; p && end - p >= (ptrdiff_t)length; ++p) {
        if (memcmp(p, key, length) == 0)
            return p;
    }
    return nullptr;
}

// The text of a key's value on its line, found in [from, end); empty when
// the key is not there. At most 63 characters are kept.
void valueOf(const char* from, const char* end, const char* key, char (&value)[64])
{
    value[0] = 0;
    const char* at = findKey(from, end, key);
    if (!at)
        return;
    at += strlen(key);
    size_t n = 0;
    // The value runs to the end of its line, the end of the range or 63 characters, whichever
    // comes first; trailing spaces are then dropped.
    while (at + n < end && at[n] != '\n' && at[n] != '\r' && n < sizeof(value) - 1)
        ++n;
    while (n > 0 && at[n - 1] == ' ')
        --n;
    memcpy(value, at, n);
    value[n] = 0;
}

float numberOf(const char* from, const char* end, const char* key)
{
    char value[64];
    valueOf(from, end, key, value);
    if (!value[0])
        return 0.0f;
    // "8000.000": digits, a point, digits (no locale, no library parser).
    double number = 0.0, scale = 0.0;
    for (const char* p = value; *p; ++p) {
        // Only the first point starts the fraction; a second point falls through to the last
        // branch and gives 0.
        if (*p == '.' && scale == 0.0) {
            scale = 1.0;
        } else if (*p >= '0' && *p <= '9') {
            if (scale != 0.0)
                number += (*p - '0') * (scale /= 10.0);
            else
                number = number * 10.0 + (*p - '0');
        } else {
            // Any other character, including a sign, a space or a unit, makes the whole value 0.
            return 0.0f;
        }
    }
    // 0 also marks a value out of range: only values strictly between 0 and 100000 are kept.
    return number > 0.0 && number < 100000.0 ? (float)number : 0.0f;
}

}  // namespace

IRacingSession readIRacingSession(const unsigned char* snapshot, size_t size)
{
    IRacingSession session;
    if (size < IRACING_HEADER_SIZE)
        return session;
    int32_t offset = readS32(snapshot, IRACING_SESSION_INFO_OFFSET);
    int32_t length = readS32(snapshot, IRACING_SESSION_INFO_LENGTH);
    // The text must lie inside the snapshot; a length of 0 means there is no session text.
    if (offset < 0 || length <= 0 || !fits((size_t)offset, (size_t)length, size))
        return session;
    const char* text = (const char*)snapshot + offset;
    // The text ends at its first zero byte or at length, whichever comes first.
    const char* end = text + strnlen(text, (size_t)length);

    // Every later search starts at "DriverInfo:", so keys with the same names earlier in the text
    // are not used.
    const char* driverInfo = findKey(text, end, "DriverInfo:");
    if (!driverInfo)
        return session;
    session.redLineRpm = numberOf(driverInfo, end, "DriverCarRedLine: ");
    session.firstLightRpm = numberOf(driverInfo, end, "DriverCarSLFirstRPM: ");
    session.shiftRpm = numberOf(driverInfo, end, "DriverCarSLShiftRPM: ");
    session.lastLightRpm = numberOf(driverInfo, end, "DriverCarSLLastRPM: ");
    session.blinkRpm = numberOf(driverInfo, end, "DriverCarSLBlinkRPM: ");

    // The player's entry in the list of drivers: "- CarIdx: N" begins one.
    char index[64];
    // Without the player's index no driver entry can match, and the car name stays empty.
    valueOf(driverInfo, end, "DriverCarIdx: ", index);
    const char* entry = index[0] ? findKey(driverInfo, end, "Drivers:") : nullptr;
    while (entry && (entry = findKey(entry, end, "- CarIdx: ")) != nullptr) {
        // Each entry runs up to the next "- CarIdx: ", so the name is read from the player's own
        // entry only.
        const char* next = findKey(entry + 1, end, "- CarIdx: ");
        const char* entryEnd = next ? next : end;
        char carIndex[64];
        valueOf(entry, entryEnd, "- CarIdx: ", carIndex);
        if (strcmp(carIndex, index) == 0) {
            char car[64];
            valueOf(entry, entryEnd, "CarScreenName: ", car);
            // CarPath is used when the entry has no screen name.
            if (!car[0])
                valueOf(entry, entryEnd, "CarPath: ", car);
            memcpy(session.car, car, strlen(car));
            break;
        }
        entry = next;
    }
    return session;
}

TelemetrySample readIRacing(const unsigned char* snapshot, size_t size, const IRacingSession& session)
{
    TelemetrySample sample;
    if (size < IRACING_HEADER_SIZE)
        return sample;
    // The row is chosen the same way copyIRacing chose it: the buffer with the largest tick count.
    int32_t buffers = readS32(snapshot, IRACING_BUFFER_COUNT);
    if (buffers < 1 || buffers > IRACING_MOST_BUFFERS)
        return sample;
    int latest = 0;
    for (int i = 1; i < buffers; ++i) {
        if (readS32(snapshot, IRACING_BUFFERS + IRACING_BUFFER_STRIDE * i) >
            readS32(snapshot, IRACING_BUFFERS + IRACING_BUFFER_STRIDE * latest))
            latest = i;
    }
    int32_t rowOffset = readS32(snapshot, IRACING_BUFFERS + IRACING_BUFFER_STRIDE * latest + 4);
    int32_t rowLength = readS32(snapshot, IRACING_BUFFER_LENGTH);
    if (rowOffset < 0 || rowLength < 0 || !fits((size_t)rowOffset, (size_t)rowLength, size))
        return sample;

    auto find = [&](const char* name, int type) {
        return findVariable(snapshot, size, name, type, (size_t)rowOffset, (size_t)rowLength);
    };
    // Without an RPM variable of float type, the sample stays invalid.
    size_t rpm = find("RPM", IRACING_FLOAT);
    if (rpm == 0)
        return sample;
    sample.valid = true;
    setNames(sample, "iracing", "iRacing");
    sample.engineRpm = readF32(snapshot, (int)rpm);

    size_t onTrack = find("IsOnTrack", IRACING_BOOL);
    size_t replay = find("IsReplayPlaying", IRACING_BOOL);
    bool connected = (readU32(snapshot, IRACING_STATUS) & 1) != 0;
    // The race is on only when bit 0 of the status is set, the car is on track and no replay is
    // playing. A missing IsOnTrack counts as off track, and a missing IsReplayPlaying as no
    // replay.
    sample.raceOn = connected && onTrack != 0 && snapshot[onTrack] != 0 && !(replay != 0 && snapshot[replay] != 0);
    size_t warnings = find("EngineWarnings", IRACING_BITFIELD);
    // A missing EngineWarnings variable means no pit limiter.
    sample.pitLimiter = warnings != 0 && (readU32(snapshot, (int)warnings) & IRACING_PIT_LIMITER) != 0;

    // The row's own shift-light speeds, which follow the car at once; the
    // session text's until the row has them.
    auto light = [&](const char* name, float fromSession) {
        size_t at = find(name, IRACING_FLOAT);
        float value = at != 0 ? readF32(snapshot, (int)at) : 0.0f;
        // A row value of 7200 is used; 0, a missing variable or 150000 falls back to the session's
        // number.
        return value > 0.0f && value < 100000.0f ? value : fromSession;
    };
    sample.firstLightRpm = light("PlayerCarSLFirstRPM", session.firstLightRpm);
    sample.shiftRpm = light("PlayerCarSLShiftRPM", session.shiftRpm);
    sample.allLightsRpm = light("PlayerCarSLLastRPM", session.lastLightRpm);
    sample.blinkRpm = light("PlayerCarSLBlinkRPM", session.blinkRpm);
    sample.topRpm = session.redLineRpm;
    // The car name comes only from the player's driver entry in the session text.
    copyCarName(sample, (const unsigned char*)session.car, sizeof(session.car));
    return sample;
}

// iRacing: variables found by name in the table the header points at, read
// from the row with the largest tick count; the car and its lights from the
// session text.
#include "telemetry/sharedMemory/mappingLayouts.h"
#include "telemetry/sharedMemory/sampleFields.h"
#include "telemetry/sharedMemory/sharedMemorySample.h"

#include <cstdlib>
#include <string>

namespace {

// Where a variable's first element sits in the snapshot, or 0 when the
// table has no variable of that name and type, or its value lies outside.
size_t findVariable(const unsigned char* snapshot, size_t size, const char* name, int type, size_t rowOffset,
                    size_t rowLength)
{
    int32_t count = readS32(snapshot, IRACING_VARIABLE_COUNT);
    int32_t table = readS32(snapshot, IRACING_VARIABLE_HEADER_OFFSET);
    if (count < 0 || table < 0 || !fits((size_t)table, (size_t)count * IRACING_VARIABLE_HEADER_SIZE, size))
        return 0;
    size_t nameLength = strlen(name);
    for (int32_t k = 0; k < count; ++k) {
        const unsigned char* header = snapshot + table + IRACING_VARIABLE_HEADER_SIZE * k;
        if (memcmp(header + IRACING_VARIABLE_NAME, name, nameLength) != 0 ||
            header[IRACING_VARIABLE_NAME + nameLength] != 0)
            continue;
        if (readS32(header, IRACING_VARIABLE_TYPE) != type)
            return 0;
        int32_t offset = readS32(header, IRACING_VARIABLE_OFFSET);
        size_t width = type == IRACING_BOOL || type == IRACING_CHAR ? 1 : type == IRACING_DOUBLE ? 8 : 4;
        if (offset < 0 || !fits((size_t)offset, width, rowLength))
            return 0;
        return rowOffset + (size_t)offset;
    }
    return 0;
}

// The text of a key's value on its line, starting the search at `from`.
std::string valueOf(const std::string& text, const std::string& key, size_t from, size_t before = std::string::npos)
{
    size_t at = text.find(key, from);
    if (at == std::string::npos || at >= before)
        return "";
    at += key.size();
    size_t end = text.find_first_of("\r\n", at);
    std::string value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!value.empty() && value.back() == ' ')
        value.pop_back();
    return value;
}

float numberOf(const std::string& value)
{
    if (value.empty())
        return 0.0f;
    char* end = nullptr;
    float number = strtof(value.c_str(), &end);
    return number > 0.0f && number < 100000.0f ? number : 0.0f;
}

}  // namespace

IRacingSession readIRacingSession(const unsigned char* snapshot, size_t size)
{
    IRacingSession session;
    if (size < IRACING_HEADER_SIZE)
        return session;
    int32_t offset = readS32(snapshot, IRACING_SESSION_INFO_OFFSET);
    int32_t length = readS32(snapshot, IRACING_SESSION_INFO_LENGTH);
    if (offset < 0 || length <= 0 || !fits((size_t)offset, (size_t)length, size))
        return session;
    const char* start = (const char*)snapshot + offset;
    std::string text(start, strnlen(start, (size_t)length));

    size_t driverInfo = text.find("DriverInfo:");
    if (driverInfo == std::string::npos)
        return session;
    session.known = true;
    session.redLineRpm = numberOf(valueOf(text, "DriverCarRedLine: ", driverInfo));
    session.firstLightRpm = numberOf(valueOf(text, "DriverCarSLFirstRPM: ", driverInfo));
    session.shiftRpm = numberOf(valueOf(text, "DriverCarSLShiftRPM: ", driverInfo));
    session.lastLightRpm = numberOf(valueOf(text, "DriverCarSLLastRPM: ", driverInfo));
    session.blinkRpm = numberOf(valueOf(text, "DriverCarSLBlinkRPM: ", driverInfo));

    // The player's entry in the list of drivers: "- CarIdx: N" begins one.
    std::string index = valueOf(text, "DriverCarIdx: ", driverInfo);
    size_t drivers = text.find("Drivers:", driverInfo);
    for (size_t entry = drivers; !index.empty() && entry != std::string::npos;) {
        entry = text.find("- CarIdx: ", entry);
        if (entry == std::string::npos)
            break;
        size_t next = text.find("- CarIdx: ", entry + 1);
        if (valueOf(text, "- CarIdx: ", entry, entry + 1) == index) {
            std::string car = valueOf(text, "CarScreenName: ", entry, next);
            if (car.empty())
                car = valueOf(text, "CarPath: ", entry, next);
            strncpy(session.car, car.c_str(), sizeof(session.car) - 1);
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
    size_t rpm = find("RPM", IRACING_FLOAT);
    if (rpm == 0)
        return sample;
    sample.valid = true;
    setNames(sample, "iracing", "iRacing");
    sample.engineRpm = readF32(snapshot, (int)rpm);

    size_t onTrack = find("IsOnTrack", IRACING_BOOL);
    size_t replay = find("IsReplayPlaying", IRACING_BOOL);
    bool connected = (readU32(snapshot, IRACING_STATUS) & 1) != 0;
    sample.raceOn = connected && onTrack != 0 && snapshot[onTrack] != 0 && !(replay != 0 && snapshot[replay] != 0);
    size_t warnings = find("EngineWarnings", IRACING_BITFIELD);
    sample.pitLimiter = warnings != 0 && (readU32(snapshot, (int)warnings) & IRACING_PIT_LIMITER) != 0;

    // The row's own shift-light speeds, which follow the car at once; the
    // session text's until the row has them.
    auto light = [&](const char* name, float fromSession) {
        size_t at = find(name, IRACING_FLOAT);
        float value = at != 0 ? readF32(snapshot, (int)at) : 0.0f;
        return value > 0.0f && value < 100000.0f ? value : fromSession;
    };
    sample.firstLightRpm = light("PlayerCarSLFirstRPM", session.firstLightRpm);
    sample.shiftRpm = light("PlayerCarSLShiftRPM", session.shiftRpm);
    sample.allLightsRpm = light("PlayerCarSLLastRPM", session.lastLightRpm);
    sample.blinkRpm = light("PlayerCarSLBlinkRPM", session.blinkRpm);
    sample.topRpm = session.redLineRpm;
    copyCarName(sample, (const unsigned char*)session.car, sizeof(session.car));
    return sample;
}

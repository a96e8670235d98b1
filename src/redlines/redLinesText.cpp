#include "redlines/redLinesText.h"

#include <cmath>
#include <cstring>

#ifdef _WIN32
#define LINE_END "\r\n"  // so that every editor on Windows shows the lines apart
#else
#define LINE_END "\n"
#endif

static const char* const HEADER[] = {
    "# Tachglow's red lines: what it knows of each car, kept between runs, one car a line:",
    "#   GAME \"CAR\" top=TOP_SPEED shift=SHIFT_POINT (rpm); lights= tells BeamNG's vehicles apart.",
    "# To set a car's red line yourself, give its shift point (or its top speed) and end the line",
    "# with the word hand, e.g.  outgauge \"XRT\" shift=7200 hand  ; learning never changes such a line.",
    "# Edit this file while Tachglow is not running: it rewrites the file as it learns.",
};

static bool isHeaderLine(const char* line, DWORD length)
{
    for (const char* header : HEADER) {
        if (strlen(header) == length && memcmp(header, line, length) == 0)
            return true;
    }
    return false;
}

// A reader over one line.
struct LineReader {
    const char* p;
    const char* end;

    bool atEnd() const { return p == end; }
    bool skipSpaces()
    {
        const char* start = p;
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        return p != start;
    }
    bool take(const char* word)
    {
        size_t length = strlen(word);
        if ((size_t)(end - p) < length || memcmp(p, word, length) != 0)
            return false;
        p += length;
        return true;
    }
};

static int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whole rpm with an optional fraction, from 100 to 30000.
static bool readRpm(LineReader& r, float& rpm)
{
    double value = 0.0;
    const char* start = r.p;
    while (!r.atEnd() && *r.p >= '0' && *r.p <= '9' && r.p - start < 6)
        value = value * 10 + (*r.p++ - '0');
    if (r.p == start)
        return false;
    if (!r.atEnd() && *r.p == '.') {
        ++r.p;
        double scale = 0.1;
        const char* fraction = r.p;
        while (!r.atEnd() && *r.p >= '0' && *r.p <= '9' && r.p - fraction < 3) {
            value += (*r.p++ - '0') * scale;
            scale /= 10;
        }
        if (r.p == fraction)
            return false;
    }
    rpm = (float)value;
    return rpm >= LOWEST_LEARNED_RPM && rpm <= HIGHEST_TOP_RPM;
}

static bool readHex(LineReader& r, DWORD& value)
{
    r.take("0x");
    value = 0;
    int digits = 0;
    for (; !r.atEnd() && hexDigit(*r.p) >= 0 && digits < 8; ++digits)
        value = value * 16 + (DWORD)hexDigit(*r.p++);
    return digits > 0;
}

static bool readName(LineReader& r, unsigned char (&name)[CAR_NAME_SIZE])
{
    if (!r.take("\""))
        return false;
    int length = 0;
    while (!r.atEnd() && *r.p != '"') {
        unsigned char c = (unsigned char)*r.p++;
        if (c < 0x20 || c == 0x7F || length == CAR_NAME_SIZE)
            return false;
        if (c == '\\') {
            if (r.take("\\") || r.take("\"")) {
                c = (unsigned char)r.p[-1];
            } else if (r.take("x") && r.end - r.p >= 2 && hexDigit(r.p[0]) >= 0 && hexDigit(r.p[1]) >= 0) {
                c = (unsigned char)(hexDigit(r.p[0]) * 16 + hexDigit(r.p[1]));
                r.p += 2;
                if (c == 0)
                    return false;  // a name ends at its first zero byte
            } else {
                return false;
            }
        }
        name[length++] = c;
    }
    return r.take("\"") && length > 0;
}

static bool readCarLine(const char* line, DWORD length, LearnedCar& car)
{
    car = LearnedCar{};
    LineReader r = {line, line + length};
    r.skipSpaces();
    int sourceLength = 0;
    while (!r.atEnd() && ((*r.p >= 'a' && *r.p <= 'z') || (*r.p >= '0' && *r.p <= '9') || *r.p == '-')) {
        if (sourceLength == (int)sizeof(car.key.source) - 1)
            return false;
        car.key.source[sourceLength++] = *r.p++;
    }
    if (sourceLength == 0 || !r.skipSpaces() || !readName(r, car.key.name))
        return false;
    while (r.skipSpaces() && !r.atEnd()) {
        bool read = false;
        if (r.take("top="))
            read = readRpm(r, car.topRpm);
        else if (r.take("shift="))
            read = readRpm(r, car.shiftRpm);
        else if (r.take("lights="))
            read = readHex(r, car.key.equipment);
        else if (r.take("hand"))
            read = car.handSet = true;
        if (!read || (!r.atEnd() && *r.p != ' ' && *r.p != '\t'))
            return false;
    }
    if (!r.atEnd())
        return false;
    // The equipment word tells cars apart only for a name every vehicle shares.
    if (!carNameIsShared(car.key.source, car.key.name))
        car.key.equipment = 0;
    return car.topRpm > 0.0f || car.shiftRpm > 0.0f;
}

static void keepLine(RedLinesTable& table, const char* line, DWORD length)
{
    if (table.keptLength + length + 1 > sizeof(table.kept))
        return;  // cannot happen: the kept lines are part of a file no larger than the buffer
    memcpy(table.kept + table.keptLength, line, length);
    table.keptLength += length;
    table.kept[table.keptLength++] = '\n';
}

void readRedLinesText(const char* text, DWORD length, RedLinesTable& table)
{
    table.carCount = 0;
    table.keptLength = 0;
    table.badLines = 0;
    table.firstBadLine = 0;
    DWORD start = 0;
    for (int number = 1; start < length; ++number) {
        DWORD end = start;
        while (end < length && text[end] != '\n')
            ++end;
        const char* line = text + start;
        // Kept as it came, a "\r" before the "\n" with it, so that a rewrite on any system gives it back.
        DWORD rawLength = end - start;
        DWORD lineLength = rawLength;
        if (lineLength && line[lineLength - 1] == '\r')
            --lineLength;
        start = end + 1;

        DWORD blank = 0;
        while (blank < lineLength && (line[blank] == ' ' || line[blank] == '\t'))
            ++blank;
        if (blank == lineLength || isHeaderLine(line, lineLength))
            continue;
        if (line[blank] == '#') {
            keepLine(table, line, rawLength);
            continue;
        }
        LearnedCar car;
        bool read = readCarLine(line, lineLength, car);
        if (read && table.carCount < LEARNED_CARS) {
            table.cars[table.carCount++] = car;
            continue;
        }
        if (!read) {
            table.badLines++;
            if (!table.firstBadLine)
                table.firstBadLine = number;
        }
        keepLine(table, line, rawLength);
    }
}

// Appends a text, or fails the whole format once the buffer is full.
struct TextWriter {
    char* text;
    DWORD size;
    DWORD length;
    bool full;

    void add(const char* data, DWORD count)
    {
        if (full || length + count > size) {
            full = true;
            return;
        }
        memcpy(text + length, data, count);
        length += count;
    }
    void add(const char* data) { add(data, (DWORD)strlen(data)); }
    void addNumber(unsigned long value)
    {
        char digits[12];
        int n = 0;
        do {
            digits[n++] = (char)('0' + value % 10);
            value /= 10;
        } while (value);
        while (n)
            add(&digits[--n], 1);
    }
    // In tenths of an rpm, without a fraction when it is whole.
    void addRpm(float rpm)
    {
        unsigned long tenths = (unsigned long)(rpm * 10.0f + 0.5f);
        addNumber(tenths / 10);
        if (tenths % 10) {
            char fraction[2] = {'.', (char)('0' + tenths % 10)};
            add(fraction, 2);
        }
    }
};

static void writeCarLine(TextWriter& w, const LearnedCar& car)
{
    w.add(car.key.source);
    w.add(" \"");
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < CAR_NAME_SIZE && car.key.name[i]; ++i) {
        unsigned char c = car.key.name[i];
        if (c == '"' || c == '\\') {
            char escaped[2] = {'\\', (char)c};
            w.add(escaped, 2);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
            w.add(escaped, 4);
        } else {
            w.add((const char*)&c, 1);
        }
    }
    w.add("\"");
    if (car.key.equipment) {
        w.add(" lights=0x");
        for (int shift = 28; shift >= 0; shift -= 4)
            w.add(&hex[(car.key.equipment >> shift) & 15], 1);
    }
    if (car.topRpm > 0.0f) {
        w.add(" top=");
        w.addRpm(car.topRpm);
    }
    if (car.shiftRpm > 0.0f) {
        w.add(" shift=");
        w.addRpm(car.shiftRpm);
    }
    if (car.handSet)
        w.add(" hand");
    w.add(LINE_END);
}

DWORD formatRedLinesText(const RedLinesTable& table, char* text, DWORD size)
{
    TextWriter w = {text, size, 0, false};
    for (const char* header : HEADER) {
        w.add(header);
        w.add(LINE_END);
    }
    for (DWORD start = 0; start < table.keptLength;) {
        DWORD end = start;
        while (table.kept[end] != '\n')
            ++end;
        w.add(table.kept + start, end - start + 1);  // with its own "\n" (and "\r" if it came with one)
        start = end + 1;
    }
    for (int i = 0; i < table.carCount; ++i)
        writeCarLine(w, table.cars[i]);
    return w.full ? 0 : w.length;
}

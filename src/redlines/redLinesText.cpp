/*
 * Turns the red-lines file's text into a RedLinesTable and back, and merges this program's learned
 * cars into it. readRedLinesText parses car lines into table.cars and copies every other kept line
 * byte for byte into table.kept, noting in keptBefore how much kept text precedes each car.
 * formatRedLinesText rebuilds the file from the header, then kept text and regenerated car lines
 * interleaved by those offsets, so hand edits survive a rewrite; mergeRedLines changes table.cars
 * in place between the two.
 */
#include "redlines/redLinesText.h"

#include "telemetry/carNames.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#ifdef _WIN32
#define LINE_END "\r\n"  // so that every editor on Windows shows the lines apart
#else
#define LINE_END "\n"
#endif

// Written atop every formatted file and dropped on reading, so rewrites never stack copies of it
// among the kept lines.
static const char* const HEADER[] = {
    "# Tachglow's red lines: what it knows of each car, kept between runs, one car a line:",
    "#   GAME \"CAR\" top=TOP_SPEED shift=SHIFT_POINT (rpm); lights= tells BeamNG's vehicles apart.",
    "# To set a car's red line yourself, give its shift point (or its top speed) and end the line",
    "# with the word hand, e.g.  outgauge \"XRT\" shift=7200 hand  ; learning never changes such a line.",
    "# Edit this file while Tachglow is not running: it rewrites the file as it learns.",
};

// Only an exact match counts; a header line edited in any way starts with '#' and is kept as a
// comment instead.
static bool isHeaderLine(const char* line, DWORD length)
{
    for (const char* header : HEADER) {
        if (strlen(header) == length && memcmp(header, line, length) == 0)
            return true;
    }
    return false;
}

RedLinesTable::~RedLinesTable()
{
    free(kept);
}

// A reader over one line, which says what is wrong when it cannot read it.
struct LineReader {
    const char* p;
    const char* end;
    char* problem;  // RED_LINES_PROBLEM_SIZE bytes

    bool atEnd() const { return p == end; }
    bool atSpace() const { return p < end && (*p == ' ' || *p == '\t'); }
    // True when at least one blank was passed; readCarLine's option loop uses that to demand a
    // blank before every word.
    bool skipSpaces()
    {
        const char* start = p;
        while (atSpace())
            ++p;
        return p != start;
    }
    // Moves past `word` only when all of it is there; on a mismatch p stays put, so another word
    // can be tried.
    bool take(const char* word)
    {
        size_t length = strlen(word);
        if ((size_t)(end - p) < length || memcmp(p, word, length) != 0)
            return false;
        p += length;
        return true;
    }
    // The word from here to the next blank.
    const char* wordEnd() const
    {
        const char* w = p;
        while (w < end && *w != ' ' && *w != '\t')
            ++w;
        return w;
    }
    // Says what is wrong: `before`, the word from `from` in quotes (cut, and
    // with anything but plain text shown as '?'), then `after`. Always false.
    bool fail(const char* before, const char* from, const char* to, const char* after)
    {
        int n = 0;
        auto add = [&](char c) {
            if (n < RED_LINES_PROBLEM_SIZE - 1)
                problem[n++] = c;
        };
        for (const char* c = before; *c; ++c)
            add(*c);
        if (from) {
            add('"');
            for (const char* c = from; c < to && c - from < 24; ++c)
                add(*c >= 0x20 && *c < 0x7F ? *c : '?');
            if (to - from > 24) {
                add('.');
                add('.');
                add('.');
            }
            add('"');
        }
        for (const char* c = after; *c; ++c)
            add(*c);
        problem[n] = 0;
        return false;
    }
    bool fail(const char* text) { return fail(text, nullptr, nullptr, ""); }
};

// Texts one after another, cut to the buffer (C's formatting is large in the Windows build).
static void joinText(char (&text)[RED_LINES_PROBLEM_SIZE], std::initializer_list<const char*> parts)
{
    // Appends after whatever `text` already holds, so callers start from an empty or terminated
    // buffer; null parts are skipped.
    size_t n = strlen(text);
    for (const char* part : parts) {
        for (; part && *part && n < sizeof(text) - 1; ++part)
            text[n++] = *part;
    }
    text[n] = 0;
}

static const char* numberText(int number, char (&digits)[12])
{
    // Fills backwards from the end: 42 puts '4' at digits[9], '2' at digits[10], and returns
    // digits + 9.
    int n = 11;
    digits[n] = 0;
    do {
        digits[--n] = (char)('0' + number % 10);
        number /= 10;
    } while (number && n > 0);
    return digits + n;
}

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

// Whole rpm with an optional fraction, from 100 to 30000: the whole word.
static bool readRpm(LineReader& r, float& rpm)
{
    const char* start = r.p;
    const char* end = r.wordEnd();
    double value = 0.0;
    int whole = 0, fraction = 0;
    const char* c = start;
    // At most six whole and three fraction digits: "1234567" stops after six, leaves c before the
    // end and is no number; "7200.25" reads as 7200.25.
    for (; c < end && *c >= '0' && *c <= '9' && whole < 6; ++c, ++whole)
        value = value * 10 + (*c - '0');
    if (whole > 0 && c < end && *c == '.') {
        double scale = 0.1;
        for (++c; c < end && *c >= '0' && *c <= '9' && fraction < 3; ++c, ++fraction, scale /= 10)
            value += (*c - '0') * scale;
        if (fraction == 0)
            c = start;  // "7000." is no number
    }
    if (whole == 0 || c != end)
        return r.fail("", start, end, " is not a number");
    r.p = end;
    rpm = (float)value;
    if (rpm < LOWEST_LEARNED_RPM || rpm > HIGHEST_TOP_RPM)
        return r.fail("", start, end, " is not between 100 and 30000");
    return true;
}

static bool readHex(LineReader& r, DWORD& value)
{
    const char* start = r.p;
    const char* end = r.wordEnd();
    // The "0x" is optional but a digit must follow it; "0x" alone fails, and so do more than eight
    // digits.
    r.take("0x");
    value = 0;
    int digits = 0;
    for (; r.p < end && hexDigit(*r.p) >= 0 && digits < 8; ++digits)
        value = value * 16 + (DWORD)hexDigit(*r.p++);
    if (digits == 0 || r.p != end)
        return r.fail("", start, end, " is not a hexadecimal number");
    return true;
}

// The name ends at its first zero byte: what follows it up to the quote is not part of it.
static bool readName(LineReader& r, unsigned char (&name)[CAR_NAME_SIZE], int& length)
{
    if (!r.take("\""))
        return r.fail("the car's name is not in quotes");
    length = 0;
    bool ended = false;
    // A zero byte, raw or as \x00, ends the name, yet what follows is still checked: "A\x00zz"
    // reads as A, length 1.
    while (!r.atEnd() && *r.p != '"') {
        const char* at = r.p;
        unsigned char c = (unsigned char)*r.p++;
        if (c == '\\') {
            if (r.take("\\") || r.take("\"")) {
                c = (unsigned char)r.p[-1];
            } else if (r.take("x") && r.end - r.p >= 2 && hexDigit(r.p[0]) >= 0 && hexDigit(r.p[1]) >= 0) {
                c = (unsigned char)(hexDigit(r.p[0]) * 16 + hexDigit(r.p[1]));
                r.p += 2;
            } else {
                return r.fail("", at, at + 2 > r.end ? r.end : at + 2, " is no escape in a name (\\\" \\\\ \\xHH)");
            }
        } else if ((c < 0x20 && c != 0) || c == 0x7F) {
            return r.fail("the car's name holds a control character");
        }
        if (c == 0)
            ended = true;
        if (ended)
            continue;
        if (length == CAR_NAME_SIZE - 1)
            return r.fail("the car's name is longer than 63 bytes");
        name[length++] = c;
    }
    if (!r.take("\""))
        return r.fail("the car's name has no closing quote");
    if (length == 0)
        return r.fail("the car's name is empty");
    return true;
}

static bool readCarLine(const char* line, DWORD length, LearnedCar& car, char* problem)
{
    car = LearnedCar{};
    LineReader r = {line, line + length, problem};
    r.skipSpaces();
    const char* sourceStart = r.p;
    int sourceLength = 0;
    // Only a-z, 0-9 and '-' make a format; one longer than source can hold stops short, meets a
    // letter, and is refused below.
    while (!r.atEnd() && ((*r.p >= 'a' && *r.p <= 'z') || (*r.p >= '0' && *r.p <= '9') || *r.p == '-')) {
        if (sourceLength == (int)sizeof(car.key.source) - 1)
            break;
        car.key.source[sourceLength++] = *r.p++;
    }
    if (sourceLength == 0 || !(r.atSpace() || r.atEnd()))
        return r.fail("", sourceStart, r.wordEnd(), " is not a game's format (outgauge, codemasters, ...)");
    r.skipSpaces();
    int nameLength = 0;
    if (!readName(r, car.key.name, nameLength))
        return false;
    // Each option must follow a blank: in "X"top=7000 the loop ends at the quote, and the check
    // after it names top=7000 as unknown.
    while (r.skipSpaces() && !r.atEnd()) {
        const char* word = r.p;
        bool read = true;
        if (r.take("top="))
            read = readRpm(r, car.topRpm);
        else if (r.take("shift="))
            read = readRpm(r, car.shiftRpm);
        else if (r.take("lights="))
            read = readHex(r, car.key.equipment);
        else if (r.take("hand") && (r.atSpace() || r.atEnd()))
            car.handSet = true;
        else
            return r.fail("", word, r.wordEnd(), " is not top=, shift=, lights= or hand");
        if (!read)
            return false;
    }
    if (!r.atEnd())
        return r.fail("", r.p, r.wordEnd(), " is not top=, shift=, lights= or hand");
    // hand alone gives no figure, so a line such as outgauge "XRT" hand is refused.
    if (!(car.topRpm > 0.0f || car.shiftRpm > 0.0f))
        return r.fail("the line gives neither top= nor shift=");
    // A name the game could never send would never match a car.
    if (!carNameFitsSource(car.key.source, car.key.name, nameLength)) {
        char after[RED_LINES_PROBLEM_SIZE] = {};
        joinText(after, {" is no car ", car.key.source, " can name: its cars are named ", carNameForm(car.key.source)});
        return r.fail("", (const char*)car.key.name, (const char*)car.key.name + nameLength, after);
    }
    // The equipment word tells cars apart only for a name every vehicle shares.
    if (!carNameIsShared(car.key.source, car.key.name))
        car.key.equipment = 0;
    return true;
}

static void keepLine(RedLinesTable& table, const char* line, DWORD length)
{
    // Never overflows: kept holds the input's length plus one, and each line costs its bytes plus
    // one "\n" standing for its own or the extra byte.
    memcpy(table.kept + table.keptLength, line, length);
    table.keptLength += length;
    table.kept[table.keptLength++] = '\n';
}

static void emptyTable(RedLinesTable& table)
{
    table.carCount = 0;
    table.keptLength = 0;
    table.byteOrderMark = false;
    table.badLines = 0;
    table.firstBadLine = 0;
    table.firstProblem[0] = 0;
    table.badLinesPrint = 2166136261u;  // FNV-1a's start
}

static void addToPrint(DWORD& print, const char* bytes, DWORD length)
{
    // FNV-1a over the line, then a "\n", so where lines break changes the print: "ab" and "c"
    // differ from "a" and "bc".
    for (DWORD i = 0; i < length; ++i)
        print = (print ^ (unsigned char)bytes[i]) * 16777619u;
    print = (print ^ '\n') * 16777619u;
}

// False only when kept cannot be allocated; a line that cannot be read is never an error here,
// only counted in badLines.
bool readRedLinesText(const char* text, DWORD length, RedLinesTable& table)
{
    emptyTable(table);
    free(table.kept);
    // Every kept line as it came, one "\n" more for a last line without one.
    table.kept = (char*)malloc(length + 1);
    if (!table.kept)
        return false;
    int carLines[LEARNED_CARS];
    DWORD start = 0;
    if (length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        table.byteOrderMark = true;
        start = 3;
    }
    // Every line is numbered, blank and header ones too, so the numbers in messages match an
    // editor's.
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
        // Past the "\n"; after a last line with none, start is length + 1 and the loop ends.
        start = end + 1;

        DWORD blank = 0;
        while (blank < lineLength && (line[blank] == ' ' || line[blank] == '\t'))
            ++blank;
        // Blank lines are not kept, so a rewrite drops them; header lines come back from HEADER.
        if (blank == lineLength || isHeaderLine(line, lineLength))
            continue;
        if (line[blank] == '#') {
            keepLine(table, line, rawLength);
            continue;
        }
        LearnedCar car;
        char problem[RED_LINES_PROBLEM_SIZE];
        bool read = readCarLine(line, lineLength, car, problem);
        int already = -1;
        // The first line for a car wins; later ones become bad lines, kept as text so that nothing
        // typed is lost.
        for (int i = 0; read && i < table.carCount && already < 0; ++i) {
            if (sameCar(table.cars[i].key, car.key))
                already = i;
        }
        if (already >= 0) {
            read = false;
            char digits[12];
            problem[0] = 0;
            joinText(problem, {"the car is on line ", numberText(carLines[already], digits),
                               " already, which is the one used"});
        }
        // With the table full, a good line is kept as text, not counted bad, and merge cannot
        // touch it.
        if (read && table.carCount < LEARNED_CARS) {
            carLines[table.carCount] = number;
            // The kept text this car's line follows; cars are taken in order, so these offsets
            // never go down.
            table.keptBefore[table.carCount] = table.keptLength;
            table.cars[table.carCount++] = car;
            continue;
        }
        if (!read) {
            table.badLines++;
            addToPrint(table.badLinesPrint, line, lineLength);
            // Only the first bad line's number and problem are kept; badLines and the print cover
            // them all.
            if (!table.firstBadLine) {
                table.firstBadLine = number;
                memcpy(table.firstProblem, problem, sizeof(problem));
            }
        }
        keepLine(table, line, rawLength);
    }
    return true;
}

// Appends a text, or fails the whole format once the buffer is full.
struct TextWriter {
    char* text;
    DWORD size;
    DWORD length;
    bool full;

    void add(const char* data, DWORD count)
    {
        // Full is sticky: after one add that does not fit, shorter ones are refused too, so the
        // text never has a hole.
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
        // Rounded to the nearest tenth: 7199.96 gives 72000 tenths and "7200"; a hand-written
        // 7200.25 gives 72003 and comes back as "7200.3".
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
    // Escapes as readName reads them: quote and backslash with a backslash, control bytes and 0x7F
    // up as \xHH, so the name reads back byte for byte.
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
    // Only a nonzero equipment word is written, always as eight hex digits; readCarLine clears it
    // where the name is not shared.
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

static void addKept(TextWriter& w, const RedLinesTable& table, DWORD from, DWORD to)
{
    if (to > from)
        w.add(table.kept + from, to - from);  // each with its own "\n" (and "\r" if it came with one)
}

DWORD redLinesTextSize(const RedLinesTable& table)
{
    // 3 bytes for a byte-order mark and 2 a header line for "\r\n", the longer line end; kept
    // lines count exactly as they came.
    DWORD header = 3;
    for (const char* line : HEADER)
        header += (DWORD)strlen(line) + 2;
    // A car's line: the format, the name with every byte escaped, the figures.
    return header + table.keptLength + (DWORD)table.carCount * (12 + 4 * CAR_NAME_SIZE + 64);
}

DWORD formatRedLinesText(const RedLinesTable& table, char* text, DWORD size)
{
    TextWriter w = {text, size, 0, false};
    if (table.byteOrderMark)
        w.add("\xEF\xBB\xBF");
    for (const char* header : HEADER) {
        w.add(header);
        w.add(LINE_END);
    }
    DWORD keptDone = 0;
    // With kept "#a\n" "bad\n" and offsets 3 and 7, "#a" goes before the first car and "bad"
    // between the two.
    for (int i = 0; i < table.carCount; ++i) {
        addKept(w, table, keptDone, table.keptBefore[i]);
        keptDone = table.keptBefore[i];
        writeCarLine(w, table.cars[i]);
    }
    addKept(w, table, keptDone, table.keptLength);
    return w.full ? 0 : w.length;
}

static bool sameFigures(const LearnedCar& a, const LearnedCar& b)
{
    return a.topRpm == b.topRpm && a.shiftRpm == b.shiftRpm && a.handSet == b.handSet;
}

int mergeRedLines(RedLinesTable& file, const LearnedCar* ours, int ourCount, const LearnedCar* base, int baseCount)
{
    int left = 0;
    for (int i = 0; i < ourCount; ++i) {
        const LearnedCar& car = ours[i];
        bool changedHere = true;
        // Our car counts as changed here when base holds no such car or holds other figures for
        // it.
        for (int k = 0; k < baseCount; ++k) {
            if (sameCar(base[k].key, car.key))
                changedHere = !sameFigures(base[k], car);
        }
        int found = -1;
        for (int j = 0; j < file.carCount && found < 0; ++j) {
            if (sameCar(file.cars[j].key, car.key))
                found = j;
        }
        if (found >= 0) {
            LearnedCar& there = file.cars[found];
            // Otherwise the file's figures stand, so another program's change wins: base top=7000,
            // ours 7000, file 7500 keeps 7500; ours 7200 writes 7200, unless only the file's line
            // is hand.
            if (changedHere && !(there.handSet && !car.handSet)) {
                there.topRpm = car.topRpm;
                there.shiftRpm = car.shiftRpm;
                there.handSet = car.handSet;
            }
        } else if (file.carCount < LEARNED_CARS) {
            // A new car's line goes after all kept text, since its offset is the whole kept
            // length.
            file.keptBefore[file.carCount] = file.keptLength;
            file.cars[file.carCount] = car;
            file.carCount++;
        } else {
            left++;
        }
    }
    return left;
}

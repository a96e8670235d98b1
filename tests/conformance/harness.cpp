/*
 * Cases register through static Registration objects before main, and main runs the chosen ones in
 * order and counts each as passed or failed. Failures arrive through check, which prints the file,
 * line and open row labels and marks the current case failed. A detached watchdog thread ends the
 * process with the counts when one case runs past 60 s. outputLock guards the printing, the rows
 * and the counts, since cases may fail from worker threads.
 */
#include "harness.h"

#include "tester.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace conformance {

namespace {

struct Case {
    std::string name;
    void (*run)();
};

// Made on first use, so registrations that run during other files' static initialization always
// find the list.
std::vector<Case>& cases()
{
    static std::vector<Case> all;
    return all;
}

std::mutex outputLock;
std::vector<std::string> rows;  // the rows now open, innermost last
bool caseFailed = false;
int passed = 0;
int failed = 0;

// A case that hangs (a send never handled, a box never shown) must still end
// the run with its count, not stall it until an outer time limit.
const int caseLimitSeconds = 60;
// Atomic because the watchdog thread reads these while main writes them.
std::atomic<long long> caseStarted{0};
std::atomic<const Case*> running{nullptr};

long long secondsNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Polls every 200 ms; the counts print the hung case as one more failure, and _Exit ends the
// process without waiting for the hung thread.
void watchdog()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const Case* now = running.load();
        // Whole seconds: a case started at second 100 is stopped once the clock reads 161.
        if (now && secondsNow() - caseStarted.load() > caseLimitSeconds) {
            std::lock_guard<std::mutex> held(outputLock);
            printf("%s: did not finish within %d s\n[ FAIL ] %s\n", now->name.c_str(), caseLimitSeconds,
                   now->name.c_str());
            printf("%d passed, %d failed\n", passed, failed + 1);
            fflush(stdout);
            std::_Exit(1);
        }
    }
}

std::string vformat(const char* format, va_list arguments)
{
    char text[2048];
    // A message over 2047 characters is cut.
    vsnprintf(text, sizeof(text), format, arguments);
    return text;
}

// Either separator is accepted, so __FILE__ from both builds prints as a bare file name.
const char* baseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    return base;
}

void fail(Location where, const std::string& message)
{
    std::lock_guard<std::mutex> held(outputLock);
    caseFailed = true;
    printf("%s:%d: ", baseName(where.file), where.line);
    for (const std::string& row : rows)
        printf("%s: ", row.c_str());
    printf("%s\n", message.c_str());
    fflush(stdout);
}

}  // namespace

bool check(bool condition, Location where, const char* format, ...)
{
    // The message is formatted only on failure.
    if (condition)
        return true;
    va_list arguments;
    va_start(arguments, format);
    std::string message = vformat(format, arguments);
    va_end(arguments);
    fail(where, message);
    return false;
}

bool expectEqual(long long expected, long long seen, Location where, const char* what)
{
    return check(expected == seen, where, "%s: expected %lld, seen %lld", what, expected, seen);
}

bool expectEqualHex(unsigned long long expected, unsigned long long seen, Location where, const char* what)
{
    return check(expected == seen, where, "%s: expected 0x%llX, seen 0x%llX", what, expected, seen);
}

bool expectEqual(const std::wstring& expected, const std::wstring& seen, Location where, const char* what)
{
    return check(expected == seen, where, "%s: expected \"%s\", seen \"%s\"", what, narrow(expected).c_str(),
                 narrow(seen).c_str());
}

bool expectEqual(const std::string& expected, const std::string& seen, Location where, const char* what)
{
    return check(expected == seen, where, "%s: expected \"%s\", seen \"%s\"", what, expected.c_str(), seen.c_str());
}

void note(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string message = vformat(format, arguments);
    va_end(arguments);
    std::lock_guard<std::mutex> held(outputLock);
    printf("  note: %s\n", message.c_str());
    fflush(stdout);
}

void knownDifference(const char* between, const char* reason)
{
    std::lock_guard<std::mutex> held(outputLock);
    printf("  known difference (%s): %s\n", between, reason);
    fflush(stdout);
}

Row::Row(size_t index, const std::string& label)
{
    std::lock_guard<std::mutex> held(outputLock);
    char text[32];
    snprintf(text, sizeof(text), "row %u", (unsigned)index);
    // Index 3 with label "250.5" gives "row 3 (250.5)", with no label just "row 3".
    rows.push_back(label.empty() ? std::string(text) : std::string(text) + " (" + label + ")");
}

Row::~Row()
{
    std::lock_guard<std::mutex> held(outputLock);
    // Rows nest by scope, so the last one pushed is the one that ends.
    rows.pop_back();
}

bool waitUntil(const std::function<bool()>& ready, int limitMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        // Printable ASCII is kept; any other character, such as 0xE9, becomes "\x{E9}".
        if (c >= 0x20 && c < 0x7F) {
            out += (char)c;
        } else {
            char escaped[16];
            snprintf(escaped, sizeof(escaped), "\\x{%X}", (unsigned)c);
            out += escaped;
        }
    }
    return out;
}

Registration::Registration(const char* group, const char* name, void (*run)())
{
    // The name becomes "group.name", and main matches its arguments against that text.
    cases().push_back(Case{std::string(group) + "." + name, run});
}

}  // namespace conformance

using namespace conformance;

// Runs every case, or those whose names contain one of the arguments.
int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 1024);
    std::thread(watchdog).detach();
    tester::beginRun();
    for (const Case& c : cases()) {
        // With no arguments every case runs; an argument such as "formatting" selects every case
        // whose name contains it.
        bool chosen = argc < 2;
        for (int i = 1; i < argc && !chosen; ++i)
            chosen = strstr(c.name.c_str(), argv[i]) != nullptr;
        if (!chosen)
            continue;
        {
            std::lock_guard<std::mutex> held(outputLock);
            printf("[ RUN  ] %s\n", c.name.c_str());
            fflush(stdout);
            caseFailed = false;
        }
        // The start time is set before running, so the watchdog never pairs this case with the
        // previous case's start.
        caseStarted = secondsNow();
        running = &c;
        c.run();
        running = nullptr;
        std::lock_guard<std::mutex> held(outputLock);
        // The next case starts with no row labels.
        rows.clear();
        if (caseFailed)
            ++failed;
        else
            ++passed;
        printf("[ %s ] %s\n", caseFailed ? "FAIL" : " OK ", c.name.c_str());
        fflush(stdout);
    }
    // Ending the run may wait for threads that a failed case left behind.
    static const Case endOfRun = {"the end of the run", nullptr};
    // Puts tester::endRun under the same 60 s limit, reported under the name "the end of the run".
    caseStarted = secondsNow();
    running = &endOfRun;
    tester::endRun();
    running = nullptr;
    printf("%d passed, %d failed\n", passed, failed);
    fflush(stdout);
    // Exits 0 only when nothing failed and at least one case ran, so arguments that match no case
    // give 1.
    return failed == 0 && passed > 0 ? 0 : 1;
}

// A small test harness that builds with MinGW-w64 as well as on Linux, where
// GoogleTest is not at hand for the Windows build.
//
// Cases register themselves with CONFORMANCE_CASE; tables run their rows
// under a Row, so that every failure names its row's index. Assertions take
// the caller's file and line (HERE), so a helper that checks on behalf of a
// case reports the line of the case. The run ends with the line
// "N passed, N failed" and exits non-zero when any case failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace conformance {

struct Location {
    const char* file;
    int line;
};
#define HERE (::conformance::Location{__FILE__, __LINE__})

// Each returns whether it held, so a case can stop where going on makes no sense.
bool check(bool condition, Location where, const char* format, ...);
bool expectEqual(long long expected, long long seen, Location where, const char* what);
bool expectEqualHex(unsigned long long expected, unsigned long long seen, Location where, const char* what);
bool expectEqual(const std::wstring& expected, const std::wstring& seen, Location where, const char* what);
bool expectEqual(const std::string& expected, const std::string& seen, Location where, const char* what);

// A line of information under the case, for figures that depend on the
// machine (the window manager's frames, say) and are shown rather than checked.
void note(const char* format, ...);
// Where Windows and Wine, or Windows' runtime and glibc, are known to give
// different answers: printed with the reason every time the case runs, so the
// difference stays visible instead of being silently accepted.
void knownDifference(const char* between, const char* reason);

// While it lives, failures name the row: "row 3 (250.5): ...".
class Row {
public:
    explicit Row(size_t index, const std::string& label = std::string());
    ~Row();
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;
};

// Polls `ready` every millisecond until it holds or `limitMs` have passed.
// Uses the C++ library's clock and sleep, never the platform's Sleep, so it
// behaves the same on any thread of either build.
bool waitUntil(const std::function<bool()>& ready, int limitMs = 10000);
void pause(int milliseconds);

std::string narrow(const std::wstring& text);

struct Registration {
    Registration(const char* group, const char* name, void (*run)());
};

}  // namespace conformance

#define CONFORMANCE_CASE(group, name)                                                            \
    static void group##_##name();                                                                \
    static ::conformance::Registration group##_##name##_registration(#group, #name, group##_##name); \
    static void group##_##name()

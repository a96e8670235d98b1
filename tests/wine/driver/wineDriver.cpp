// Drives tachglow.exe under Wine the way a user and a screen reader would: starts it, reads
// and dismisses its message boxes, inspects its window and status box from outside, sends
// it OutGauge datagrams over the loopback, closes it, and reads its exit code and the call
// log of the stand-in dinput8.dll that plays the wheel.
//
// usage: tachglow-wine-driver <group> <tachglow.exe> <stand-in dinput8.dll> <work folder>
// groups: startup, window, cycle, outgauge, options, screenshot, release, sharedmemory. Paths may be Unix
// paths (Z: drive). In the sharedmemory group the driver plays the game: it makes the game's named
// mapping (CreateFileMappingW) and writes its frames while the program reads them.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#define DIRECTINPUT_VERSION 0x0800
#include <dinput.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/sharedMemoryViews.h"
#include "telemetry/sharedMemory/mappingLayouts.h"

namespace {

const DWORD eFail = 0x80004005;
const DWORD boxTimeoutMs = 30000;  // the first start in a fresh Wine session is slow
const DWORD statusTimeoutMs = 10000;
const DWORD exitTimeoutMs = 15000;

std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::string narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}
std::string format(const char* fmt, ...) {
    char buf[2048];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

std::wstring windowsPath(const char* path) {
    std::wstring p = widen(path);
    if (!p.empty() && p[0] == L'/') p = L"Z:" + p;
    std::replace(p.begin(), p.end(), L'/', L'\\');
    return p;
}

struct CaseAborted {};

// One case: its failures, collected so that a case reports everything it saw.
struct Case {
    std::string name;
    std::vector<std::string> failures;

    void check(bool ok, const std::string& what) {
        if (!ok) failures.push_back(what);
    }
    [[noreturn]] void abort(const std::string& what) {
        failures.push_back(what);
        throw CaseAborted{};
    }
};

std::wstring windowClass(HWND w) {
    wchar_t buf[256] = L"";
    GetClassNameW(w, buf, 256);
    return buf;
}
std::wstring windowTitle(HWND w) {
    wchar_t buf[256] = L"";
    GetWindowTextW(w, buf, 256);
    return buf;
}

// Messages to the program's windows go with a time limit: a hung program fails its case
// instead of stopping the driver.
LRESULT sendWithTimeout(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(w, message, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &result);
    return static_cast<LRESULT>(result);
}

// WM_GETTEXT is answered by the owning thread, so it sees an edit control's text from
// outside, where GetWindowTextW does not.
bool sentText(HWND w, std::wstring& text) {
    wchar_t buf[1024] = L"";
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(w, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, &copied))
        return false;
    text.assign(buf, copied);
    return true;
}

// The enumeration callbacks are named CALLBACK functions: a lambda does not convert to the
// 32-bit build's __stdcall WNDENUMPROC.
struct WindowSearch {
    DWORD pid;
    std::vector<HWND> found;
};
BOOL CALLBACK addWindowOfProcess(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<WindowSearch*>(p);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == s->pid) s->found.push_back(w);
    return TRUE;
}
BOOL CALLBACK addChild(HWND w, LPARAM p) {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
    return TRUE;
}

std::vector<HWND> topWindowsOf(DWORD pid) {
    WindowSearch search{pid, {}};
    EnumWindows(addWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> childrenOf(HWND parent) {
    std::vector<HWND> found;
    EnumChildWindows(parent, addChild, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool isMessageBox(HWND w) { return windowClass(w) == L"#32770" && IsWindowVisible(w); }

// A message box's text is its static control that is not the icon.
std::wstring messageBoxText(HWND box) {
    for (HWND c : childrenOf(box)) {
        if (_wcsicmp(windowClass(c).c_str(), L"Static") != 0) continue;
        if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) continue;
        std::wstring t;
        if (sentText(c, t) && !t.empty()) return t;
    }
    return L"";
}
// The icon's handle belongs to the other process, so which icon it is is told from the
// screen: the error icon is the red one (the warning icon is yellow, information blue).
bool messageBoxHasErrorIcon(HWND box) {
    for (HWND c : childrenOf(box)) {
        if (_wcsicmp(windowClass(c).c_str(), L"Static") != 0 || (GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) != SS_ICON ||
            !IsWindowVisible(c) || sendWithTimeout(c, STM_GETICON, 0, 0) == 0)
            continue;
        RECT r;
        GetWindowRect(c, &r);
        HDC screen = GetDC(nullptr);
        int red = 0, other = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                COLORREF p = GetPixel(screen, x, y);
                int R = GetRValue(p), G = GetGValue(p), B = GetBValue(p);
                if (R > 150 && G < 110 && B < 110)
                    ++red;
                else if ((R > 150 && G > 150 && B < 110) || (B > 150 && R < 110))
                    ++other;  // yellow or blue
            }
        ReleaseDC(nullptr, screen);
        return red > 50 && red > 4 * other;
    }
    return false;
}

// ---- the stand-in's call log ----

struct Call {
    double ms;
    unsigned long thread;
    std::string method;
    std::map<std::string, std::string> args;
    std::string result;
};

struct CallLog {
    std::vector<Call> calls;

    std::vector<const Call*> of(const std::string& method) const {
        std::vector<const Call*> out;
        for (const Call& c : calls)
            if (c.method == method) out.push_back(&c);
        return out;
    }
    size_t count(const std::string& method) const { return of(method).size(); }
};

std::string describeCall(const Call& c) {
    std::string t = format("%.1f ms, thread %lu: %s", c.ms, c.thread, c.method.c_str());
    for (auto& a : c.args) t += " " + a.first + "=" + a.second;
    if (!c.result.empty()) t += " -> " + c.result;
    return t;
}

CallLog readCallLog(const std::wstring& path) {
    CallLog log;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return log;
    std::string all;
    char buf[65536];
    DWORD got;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) all.append(buf, got);
    CloseHandle(f);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) break;  // a line still being written
        std::string line = all.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> words;
        for (size_t i = 0; i < line.size();) {
            size_t j = line.find(' ', i);
            if (j == std::string::npos) j = line.size();
            if (j > i) words.push_back(line.substr(i, j - i));
            i = j + 1;
        }
        if (words.size() < 3) continue;
        Call c;
        c.ms = std::atof(words[0].c_str()) / 1000.0;
        c.thread = std::strtoul(words[1].c_str(), nullptr, 10);
        c.method = words[2];
        for (size_t i = 3; i < words.size(); ++i) {
            if (words[i] == "->" && i + 1 < words.size()) {
                c.result = words[i + 1];
                break;
            }
            size_t eq = words[i].find('=');
            if (eq != std::string::npos) c.args[words[i].substr(0, eq)] = words[i].substr(eq + 1);
        }
        log.calls.push_back(c);
    }
    return log;
}

// ---- one run of the program ----

struct Paths {
    std::wstring exe, standin, work;
    std::wstring testGame;  // the testgame group's tachglow-test-game.exe
    // The release group runs the program where a user unpacked it, not a copy of it.
    bool inPlace = false;
};
Paths paths;

class Program {
public:
    // `arguments` follow the program's name on its command line.
    // Another program started from the folder of `first`: the same executable, stand-in and scenario.
    Program(Case& c, const Program& first) : case_(c), arguments_(first.arguments_), dir_(first.dir_), exe_(first.exe_) {
        start();
    }

    Program(Case& c, const std::string& scenario, bool wineOwnDirectInput = false, const std::wstring& arguments = L"")
        : case_(c), arguments_(arguments) {
        if (paths.inPlace) {
            exe_ = paths.exe;
            dir_ = exe_.substr(0, exe_.find_last_of(L'\\'));
        } else {
            dir_ = paths.work + L"\\cases\\" + widen(c.name);
            CreateDirectoryW((paths.work + L"\\cases").c_str(), nullptr);
            CreateDirectoryW(dir_.c_str(), nullptr);
            exe_ = dir_ + L"\\tachglow.exe";
        }
        DeleteFileW(log().c_str());
        DeleteFileW((dir_ + L"\\dinput8.dll").c_str());
        DeleteFileW((dir_ + L"\\dinput8-standin.txt").c_str());
        if (!paths.inPlace && !CopyFileW(paths.exe.c_str(), exe_.c_str(), FALSE))
            c.abort(format("cannot copy %s (error %lu)", narrow(paths.exe).c_str(), GetLastError()));
        if (!wineOwnDirectInput) {
            if (!CopyFileW(paths.standin.c_str(), (dir_ + L"\\dinput8.dll").c_str(), FALSE))
                c.abort(format("cannot copy the stand-in dinput8.dll (error %lu)", GetLastError()));
            FILE* f = _wfopen((dir_ + L"\\dinput8-standin.txt").c_str(), L"w");
            if (!f) c.abort("cannot write the scenario file");
            std::fputs(scenario.c_str(), f);
            std::fclose(f);
        }
        start();
    }
    ~Program() {
        if (pi_.hProcess) {
            if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(pi_.hProcess, 1);
                WaitForSingleObject(pi_.hProcess, 5000);
            }
            CloseHandle(pi_.hProcess);
            CloseHandle(pi_.hThread);
        }
    }

    std::wstring log() const { return dir_ + L"\\dinput8-standin.log"; }
    CallLog calls() const { return readCallLog(log()); }
    DWORD pid() const { return pi_.dwProcessId; }
    bool running() const { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }

    // Message boxes of this process that are on screen now.
    std::vector<HWND> messageBoxes() const {
        std::vector<HWND> boxes;
        for (HWND w : topWindowsOf(pid()))
            if (isMessageBox(w)) boxes.push_back(w);
        return boxes;
    }
    std::string describeBoxes() const {
        std::string d;
        for (HWND b : messageBoxes())
            d += format(" [box \"%s\": \"%s\"]", narrow(windowTitle(b)).c_str(), narrow(messageBoxText(b)).c_str());
        return d;
    }

    HWND waitForMessageBox(const std::wstring& caption, DWORD timeoutMs = boxTimeoutMs) {
        DWORD start = GetTickCount();
        for (;;) {
            for (HWND b : messageBoxes())
                if (windowTitle(b) == caption) return b;
            if (!running())
                case_.abort(format("the program ended with exit code 0x%08lX while waiting for message box \"%s\"",
                                   exitCode(), narrow(caption).c_str()));
            if (GetTickCount() - start > timeoutMs)
                case_.abort(format("no message box \"%s\" within %lu ms;%s", narrow(caption).c_str(), timeoutMs,
                                   describeBoxes().c_str()));
            Sleep(20);
        }
    }

    // Waits for the box, checks its text, its error icon and that it has no owner, and
    // presses its OK button.
    void expectMessageBox(const std::wstring& caption, const std::wstring& text) {
        HWND box = waitForMessageBox(caption);
        std::wstring seen;
        DWORD start = GetTickCount();
        while ((seen = messageBoxText(box)).empty() && GetTickCount() - start < 2000) Sleep(20);
        case_.check(seen == text, format("message box \"%s\": expected text \"%s\", seen \"%s\"", narrow(caption).c_str(),
                                         narrow(text).c_str(), narrow(seen).c_str()));
        bool errorIcon = false;  // the icon is read from the screen, so give Wine time to draw it
        for (start = GetTickCount(); !(errorIcon = messageBoxHasErrorIcon(box)) && GetTickCount() - start < 3000;) Sleep(50);
        case_.check(errorIcon, format("message box \"%s\" shows no error icon", narrow(caption).c_str()));
        HWND owner = GetWindow(box, GW_OWNER);
        case_.check(owner == nullptr, format("message box \"%s\" is owned by window %p", narrow(caption).c_str(),
                                             static_cast<void*>(owner)));
        dismiss(box);
    }

    void dismiss(HWND box) {
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        DWORD start = GetTickCount();
        while (IsWindow(box) && IsWindowVisible(box)) {
            if (GetTickCount() - start > 5000) case_.abort("a message box did not go away when its OK button was pressed");
            Sleep(20);
        }
    }

    DWORD exitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }
    void expectExit(DWORD expected) {
        if (WaitForSingleObject(pi_.hProcess, exitTimeoutMs) != WAIT_OBJECT_0)
            case_.abort(format("the program did not end within %lu ms (expected exit code 0x%08lX);%s", exitTimeoutMs,
                               expected, describeBoxes().c_str()));
        DWORD code = exitCode();
        case_.check(code == expected, format("exit code 0x%08lX, expected 0x%08lX", code, expected));
    }

    HWND waitForMainWindow() {
        DWORD start = GetTickCount();
        for (;;) {
            for (HWND w : topWindowsOf(pid()))
                if (windowClass(w) == L"TACHGLOW" && IsWindowVisible(w)) return w;
            if (!running()) case_.abort(format("the program ended with exit code 0x%08lX before its window showed", exitCode()));
            if (GetTickCount() - start > boxTimeoutMs) case_.abort("no visible window of class TACHGLOW");
            Sleep(20);
        }
    }

    HWND statusBox(HWND mainWindow) {
        HWND box = FindWindowExW(mainWindow, nullptr, L"Edit", nullptr);
        if (!box) case_.abort("the main window has no edit control");
        return box;
    }

    // Waits until the status box shows exactly `expected`; a message box on the way fails at once.
    void expectStatus(HWND box, const std::wstring& expected, DWORD timeoutMs = statusTimeoutMs) {
        DWORD start = GetTickCount();
        std::wstring seen;
        for (;;) {
            if (sentText(box, seen) && seen == expected) return;
            std::string boxes = describeBoxes();
            if (!boxes.empty()) case_.abort(format("unexpected message box while waiting for the status line:%s", boxes.c_str()));
            if (!running()) case_.abort(format("the program ended with exit code 0x%08lX", exitCode()));
            if (GetTickCount() - start > timeoutMs)
                case_.abort(format("status line: expected \"%s\", seen \"%s\"", narrow(expected).c_str(), narrow(seen).c_str()));
            Sleep(25);
        }
    }

    // Lets `cycles` more update cycles pass, as the stand-in's log counts them.
    void letCyclesPass(size_t cycles) {
        size_t target = calls().count("Escape") + cycles;
        DWORD start = GetTickCount();
        while (calls().count("Escape") < target) {
            if (!running()) case_.abort(format("the program ended with exit code 0x%08lX", exitCode()));
            if (GetTickCount() - start > statusTimeoutMs)
                case_.abort(format("fewer than %u update cycles in %lu ms", static_cast<unsigned>(cycles), statusTimeoutMs));
            Sleep(25);
        }
    }

    void close(HWND mainWindow) { PostMessageW(mainWindow, WM_CLOSE, 0, 0); }

private:
    // The DLL override comes from the environment Wine started the driver with
    // (WINEDLLOVERRIDES=dinput8=n,b): Wine takes it from there, not from the block given to
    // CreateProcessW. Without the stand-in beside it the program gets Wine's own DirectInput.
    void start() {
        std::wstring commandLine = L"\"" + exe_ + L"\"";
        if (!arguments_.empty()) commandLine += L" " + arguments_;
        for (int attempt = 1;; ++attempt) {
            STARTUPINFOW si{};
            si.cb = sizeof si;
            std::vector<wchar_t> cl(commandLine.begin(), commandLine.end());
            cl.push_back(0);
            if (CreateProcessW(exe_.c_str(), cl.data(), nullptr, nullptr, FALSE, 0, nullptr, dir_.c_str(), &si, &pi_))
                return;
            DWORD error = GetLastError();
            // Wine sometimes refuses a start right after its server came up (ERROR_INTERNAL_ERROR).
            if (error != ERROR_INTERNAL_ERROR || attempt == 5)
                case_.abort(format("CreateProcessW failed with error %lu after %d attempts", error, attempt));
            Sleep(500);
        }
    }

    Case& case_;
    std::wstring arguments_;
    std::wstring dir_, exe_;
    PROCESS_INFORMATION pi_{};
};

// ---- OutGauge datagrams ----

std::vector<char> outGaugePacket(float rpm, size_t size = 96) {
    std::vector<char> p(size, 0);
    if (size >= 20) std::memcpy(p.data() + 16, &rpm, 4);
    return p;
}

void sendDatagram(Case& c, const std::vector<char>& payload, const char* address = "127.0.0.1", u_short port = 30000) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) c.abort(format("socket failed: %d", WSAGetLastError()));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, address, &to.sin_addr);
    int sent = sendto(s, payload.data(), static_cast<int>(payload.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    int error = WSAGetLastError();
    closesocket(s);
    if (sent != static_cast<int>(payload.size()))
        c.abort(format("sendto %s:%u of %u bytes failed: %d", address, port, static_cast<unsigned>(payload.size()), error));
}

// A socket bound to the program's port, or INVALID_SOCKET when someone else has it.
SOCKET holdPort30000() {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(30000);
    inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    if (s != INVALID_SOCKET && bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == SOCKET_ERROR) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// ---- log checks shared by the cases ----

std::string hexFloat(float f) {
    unsigned char b[4];
    std::memcpy(b, &f, 4);
    return format("%02X%02X%02X%02X", b[0], b[1], b[2], b[3]);
}

// The escape record as the wheel's driver must receive it: size 20, version 1, the speed,
// the first light and the red line (4000 and 7500 unless the options say otherwise).
std::string revLightRecord(float rpm, float firstLight = 4000.0f, float redLine = 7500.0f) {
    return "1400000001000000" + hexFloat(rpm) + hexFloat(firstLight) + hexFloat(redLine);
}

struct PerCycle {
    size_t poll, acquire, getDeviceState;
};

// Counts the update thread's calls between consecutive escapes; the first cycles are left
// out because they acquire the wheel.
void checkCycles(Case& c, const CallLog& log, PerCycle expected) {
    std::vector<size_t> escapes;
    for (size_t i = 0; i < log.calls.size(); ++i)
        if (log.calls[i].method == "Escape") escapes.push_back(i);
    if (escapes.size() < 5) {
        c.check(false, format("only %u escape calls in the log", static_cast<unsigned>(escapes.size())));
        return;
    }
    for (size_t k = 2; k + 1 < escapes.size(); ++k) {
        PerCycle seen{0, 0, 0};
        unsigned long thread = log.calls[escapes[k]].thread;
        for (size_t i = escapes[k] + 1; i < escapes[k + 1]; ++i) {
            const Call& call = log.calls[i];
            if (call.thread != thread) continue;
            if (call.method == "Poll") ++seen.poll;
            if (call.method == "Acquire") ++seen.acquire;
            if (call.method == "GetDeviceState") ++seen.getDeviceState;
        }
        if (seen.poll != expected.poll || seen.acquire != expected.acquire || seen.getDeviceState != expected.getDeviceState) {
            c.check(false, format("cycle %u: Poll %u, Acquire %u, GetDeviceState %u calls; expected %u, %u, %u",
                                  static_cast<unsigned>(k), static_cast<unsigned>(seen.poll),
                                  static_cast<unsigned>(seen.acquire), static_cast<unsigned>(seen.getDeviceState),
                                  static_cast<unsigned>(expected.poll), static_cast<unsigned>(expected.acquire),
                                  static_cast<unsigned>(expected.getDeviceState)));
            return;
        }
    }
}


std::string arg(const Call& call, const std::string& key) {
    auto it = call.args.find(key);
    return it == call.args.end() ? std::string("(none)") : it->second;
}

// DIEFFESCAPE as the program of this build must fill it: two pointers and four DWORDs,
// 24 bytes in a 32-bit program and 40 (with padding) in a 64-bit one. Written out rather
// than taken from the header, so that a wrong size in the program is seen.
#ifdef _WIN64
const unsigned escapeRequestSize = 40;
#else
const unsigned escapeRequestSize = 24;
#endif

// The escape request of every cycle: command 0, the 20-byte record in, nothing out.
void checkEscapeRequest(Case& c, const Call& e, float rpm) {
    std::string seen = format("dwSize=%s dwCommand=%s cbInBuffer=%s in=%s out=%s cbOutBuffer=%s", arg(e, "dwSize").c_str(),
                              arg(e, "dwCommand").c_str(), arg(e, "cbInBuffer").c_str(), arg(e, "in").c_str(),
                              arg(e, "out").c_str(), arg(e, "cbOutBuffer").c_str());
    std::string expected = format("dwSize=%u dwCommand=0 cbInBuffer=20 in=%s out=null cbOutBuffer=0",
                                  escapeRequestSize, revLightRecord(rpm).c_str());
    c.check(seen == expected, "escape request: expected " + expected + ", seen " + seen);
}

bool logHasEscapeWith(const CallLog& log, float rpm) {
    for (const Call* e : log.of("Escape"))
        if (arg(*e, "in") == revLightRecord(rpm)) return true;
    return false;
}

std::wstring steadyLine(const wchar_t* rpm) {
    return std::wstring(L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 0 Acqs: 11 RPM: ") + rpm;
}

const char* const oneWheel = "device C29B046D\n";

// The port of a program that has just ended may stay bound a moment longer under Wine;
// once it has been found taken for good, the later cases of the group fail at once.
bool portTaken = false;
void requirePortFree(Case& c) {
    SOCKET s = portTaken ? INVALID_SOCKET : holdPort30000();
    for (DWORD start = GetTickCount(); !portTaken && s == INVALID_SOCKET && GetTickCount() - start < 5000;
         s = holdPort30000())
        Sleep(50);
    portTaken = s == INVALID_SOCKET;
    if (portTaken)
        c.abort("UDP 127.0.0.1:30000 is held by another program; these cases need it free (stop that program, "
                "or run them without other tests that bind the port)");
    closesocket(s);
}

// ---- start-up failures: one message box, then exit code E_FAIL ----

struct StartupFailure {
    const char* name;
    const char* scenario;  // null: no stand-in, Wine's own DirectInput
    const wchar_t* caption;
    const wchar_t* text;
    std::function<void(Case&, const CallLog&, HWND mainWindow)> checkLog;
    const wchar_t* arguments = L"";
};

const wchar_t* const notFoundText = L"G27 wheel not found. Is the device connected and set to native mode?";

const StartupFailure startupFailures[] = {
    {"no-controller", "", L"G27 not found", notFoundText,
     [](Case& c, const CallLog& log, HWND) {
         auto create = log.of("DirectInput8Create");
         c.check(create.size() == 1 && arg(*create[0], "hinst") == "exe" && arg(*create[0], "dwVersion") == "0800" &&
                     arg(*create[0], "riid") == "IDirectInput8W" && arg(*create[0], "outer") == "null",
                 "DirectInput8Create not called once with the program's module, 0x0800, IID_IDirectInput8W, no outer");
         auto enumerate = log.of("EnumDevices");
         c.check(enumerate.size() == 1 && arg(*enumerate[0], "dwDevType") == "4" && arg(*enumerate[0], "dwFlags") == "1" &&
                     arg(*enumerate[0], "context") == "null",
                 "EnumDevices not called once with game controllers (4), attached only (1), no context");
     }},
    {"no-controller-wine-directinput", nullptr, L"G27 not found", notFoundText,
     [](Case& c, const CallLog& log, HWND) { c.check(log.calls.empty(), "the stand-in was loaded though it was not there"); }},
    {"other-product-only", "device 0B0A1234\n", L"G27 not found", notFoundText,
     [](Case& c, const CallLog& log, HWND) {
         c.check(log.count("CreateDevice") == 1 && log.count("Device.Release") == 1,
                 "the other product's device object was not created and released");
     }},
    {"wheels-cannot-be-opened", "device C29B046D 80070005\ndevice C298046D 80004005\n", L"G27 not found", notFoundText,
     [](Case& c, const CallLog& log, HWND) {
         c.check(log.count("CreateDevice") == 2, "both wheels should have been tried");
     }},
    {"directinput-creation-fails", "create 80040154\ndevice C29B046D\n", L"DirectInput error",
     L"Cannot initialize DirectInput. Error code 80040154",
     [](Case& c, const CallLog& log, HWND) { c.check(log.count("EnumDevices") == 0, "enumerated after a failed creation"); }},
    {"enumeration-fails", "enum 80070057\ndevice C29B046D\n", L"DirectInput error", L"Error when enumerating game devices.",
     [](Case& c, const CallLog& log, HWND) { c.check(log.count("SetDataFormat") == 0, "went on after a failed enumeration"); }},
    {"data-format-fails", "device C29B046D\nSetDataFormat 80070057\n", L"DirectInput error",
     L"80070057 error setting data format",
     [](Case& c, const CallLog& log, HWND) {
         c.check(log.count("SetCooperativeLevel") == 0, "went on after a failed data format");
     }},
    // The plain start keeps its first box; with options, a line names the known wheel that is there.
    {"plain-start-beside-a-g923", "device C266046D\n", L"G27 not found", notFoundText, nullptr},
    {"g29-asked-beside-a-g27", "device C29B046D\n", L"G29 not found",
     L"G29 wheel not found. Is the device connected? (Its rev lights on Windows also need a wheel driver that takes "
     L"the G27's rev-light command; that is untried.)\nA G27 is plugged in: start Tachglow with --wheel g27.",
     nullptr, L"--wheel g29"},
    {"cooperative-level-fails", "device C29B046D\nSetCooperativeLevel 80070006\n", L"DirectInput error",
     L"80070006 error setting cooperative level",
     [](Case& c, const CallLog& log, HWND mainWindow) {
         auto level = log.of("SetCooperativeLevel");
         std::string window = format("%llX", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(mainWindow)));
         c.check(level.size() == 1 && arg(*level[0], "hwnd") == window && arg(*level[0], "flags") == "9",
                 "SetCooperativeLevel not called with the main window and exclusive|background (9)");
     }},
};

void runStartupFailure(Case& c, const StartupFailure& row) {
    Program program(c, row.scenario ? row.scenario : "", row.scenario == nullptr, row.arguments);
    program.waitForMessageBox(row.caption);
    // The main window is shown before the wheel is opened and stays until the process ends.
    HWND mainWindow = nullptr;
    for (HWND w : topWindowsOf(program.pid()))
        if (windowClass(w) == L"TACHGLOW") mainWindow = w;
    c.check(mainWindow != nullptr, "no TACHGLOW window while the start-up failure is shown");
    program.expectMessageBox(row.caption, row.text);
    program.expectExit(eFail);
    CallLog log = program.calls();
    c.check(log.count("Poll") == 0 && log.count("Escape") == 0, "the update cycle ran after a failed start-up");
    if (row.checkLog) row.checkLog(c, log, mainWindow);
}

// ---- the window and the status box, seen from outside ----

RECT rectInClient(HWND parent, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void checkStatusBoxPlace(Case& c, HWND mainWindow, HWND box, const char* when) {
    RECT r = rectInClient(mainWindow, box);
    c.check(r.left == 0 && r.top == 0 && r.right - r.left == 584 && r.bottom - r.top == 240,
            format("%s: status box at (%ld,%ld) size %ld x %ld, expected (0,0) 584 x 240", when, r.left, r.top,
                   r.right - r.left, r.bottom - r.top));
}

// WM_GETFONT does not cross processes under Wine, so the font is told by its widths: the
// edit control places its characters with the font it was given.
void checkStatusBoxFont(Case& c, HWND box) {
    std::wstring text;
    if (!sentText(box, text) || text.size() < 20) {
        c.check(false, "status box has too little text to measure its font");
        return;
    }
    const int n = 14;  // "Poll error: OK"
    LRESULT first = sendWithTimeout(box, EM_POSFROMCHAR, 0, 0), nth = sendWithTimeout(box, EM_POSFROMCHAR, n, 0);
    int placed = static_cast<short>(LOWORD(nth)) - static_cast<short>(LOWORD(first));
    HDC dc = GetDC(nullptr);
    auto width = [&](int stockFont) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(stockFont));
        SIZE s{};
        GetTextExtentPoint32W(dc, text.c_str(), n, &s);
        SelectObject(dc, old);
        return static_cast<int>(s.cx);
    };
    int gui = width(DEFAULT_GUI_FONT), system = width(SYSTEM_FONT);
    ReleaseDC(nullptr, dc);
    c.check(gui != system, format("cannot tell DEFAULT_GUI_FONT from SYSTEM_FONT here (both %d px)", gui));
    c.check(std::abs(placed - gui) <= 1,
            format("status box font: \"%s\" is %d px wide; %d px in DEFAULT_GUI_FONT, %d px in SYSTEM_FONT",
                   narrow(text.substr(0, n)).c_str(), placed, gui, system));
}

void runWindow(Case& c) {
    requirePortFree(c);
    // Another product first, then both accepted product words: the first accepted one is taken.
    Program program(c, "device 0B0A1234\ndevice C298046D\ndevice C29B046D\n");
    HWND mainWindow = program.waitForMainWindow();
    HWND box = program.statusBox(mainWindow);
    program.expectStatus(box, steadyLine(L"5000"));

    c.check(windowTitle(mainWindow) == L"Tachglow", "title \"" + narrow(windowTitle(mainWindow)) + "\", expected \"Tachglow\"");
    LONG style = GetWindowLongW(mainWindow, GWL_STYLE), exStyle = GetWindowLongW(mainWindow, GWL_EXSTYLE);
    c.check((style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW && (style & WS_VISIBLE) && !(style & (WS_CHILD | WS_POPUP)),
            format("main window style %08lX lacks WS_OVERLAPPEDWINDOW or WS_VISIBLE, or is a child or popup", style));
    c.check(exStyle & WS_EX_CLIENTEDGE, format("main window extended style %08lX lacks WS_EX_CLIENTEDGE", exStyle));
    c.check(GetParent(mainWindow) == nullptr && GetMenu(mainWindow) == nullptr, "main window has a parent or a menu");
    RECT outer, client;
    GetWindowRect(mainWindow, &outer);
    GetClientRect(mainWindow, &client);
    c.check(outer.right - outer.left == 600 && outer.bottom - outer.top == 272,
            format("main window %ld x %ld, expected 600 x 272", outer.right - outer.left, outer.bottom - outer.top));
    // The client area is what the frame of these styles leaves of 600 x 272.
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE);
    long clientW = 600 - (frame.right - frame.left), clientH = 272 - (frame.bottom - frame.top);
    c.check(client.right == clientW && client.bottom == clientH,
            format("client area %ld x %ld, expected %ld x %ld", client.right, client.bottom, clientW, clientH));

    c.check(_wcsicmp(windowClass(box).c_str(), L"Edit") == 0, "status box class " + narrow(windowClass(box)));
    c.check(GetDlgCtrlID(box) == 0x7F88, format("status box id %X, expected 7F88", GetDlgCtrlID(box)));
    LONG boxStyle = GetWindowLongW(box, GWL_STYLE), boxEx = GetWindowLongW(box, GWL_EXSTYLE);
    c.check(static_cast<DWORD>(boxStyle) == 0x503000C4, format("status box style %08lX, expected 503000C4", boxStyle));
    c.check(boxEx == WS_EX_CLIENTEDGE, format("status box extended style %08lX, expected 00000200", boxEx));
    c.check(childrenOf(mainWindow).size() == 1, "the main window has more than the status box");
    checkStatusBoxPlace(c, mainWindow, box, "at start");
    checkStatusBoxFont(c, box);

    SetWindowPos(mainWindow, nullptr, 0, 0, 800, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT resized;
    GetWindowRect(mainWindow, &resized);
    c.check(resized.right - resized.left == 800 && resized.bottom - resized.top == 500, "the main window was not resized");
    checkStatusBoxPlace(c, mainWindow, box, "after resizing to 800 x 500");

    CallLog log = program.calls();
    auto created = log.of("CreateDevice");
    c.check(created.size() == 2 && arg(*created[0], "device") == "1" && arg(*created[1], "device") == "2" &&
                arg(*created[1], "outer") == "null",
            "expected CreateDevice for controllers 1 and 2 only");
    auto released = log.of("Device.Release");
    c.check(released.size() == 1 && arg(*released[0], "device") == "1", "the other product's device was not released alone");
    auto format_ = log.of("SetDataFormat");
    c.check(format_.size() == 1 && arg(*format_[0], "device") == "2" && arg(*format_[0], "dwDataSize") == "272" &&
                arg(*format_[0], "dwNumObjs") == "164",
            "SetDataFormat not called once on the wheel with the joystick-2 format (272 bytes, 164 objects)");
    auto level = log.of("SetCooperativeLevel");
    std::string window = format("%llX", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(mainWindow)));
    c.check(level.size() == 1 && arg(*level[0], "hwnd") == window && arg(*level[0], "flags") == "9",
            "SetCooperativeLevel not called with the main window and exclusive|background (9)");
    for (const Call* s : log.of("GetDeviceState"))
        if (arg(*s, "cbData") != "272") {
            c.check(false, "GetDeviceState with " + arg(*s, "cbData") + " bytes, expected 272");
            break;
        }
    for (const char* m : {"Poll", "Acquire", "Escape"})
        for (const Call* call : log.of(m))
            if (arg(*call, "device") != "2") {
                c.check(false, std::string(m) + " on another device than the wheel");
                break;
            }

    program.close(mainWindow);
    program.expectExit(0);
    log = program.calls();
    auto unacquire = log.of("Unacquire");
    c.check(unacquire.size() == 1 && arg(*unacquire[0], "device") == "2" && !level.empty() &&
                unacquire[0]->thread == level[0]->thread,
            "closing did not unacquire the wheel once from the main thread");
}

// ---- the status line under scripted results ----

struct CycleCase {
    const char* name;
    const char* scenario;
    const wchar_t* line;
    PerCycle perCycle;
    std::function<void(Case&, const CallLog&)> checkLog;
};

const CycleCase cycleCases[] = {
    // A real device: unacquired after opening, then 1 (S_FALSE) for every Acquire while acquired.
    {"acquired-wheel", oneWheel, L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 5000", {1, 11, 1},
     [](Case& c, const CallLog& log) {
         auto escapes = log.of("Escape");
         if (!escapes.empty()) checkEscapeRequest(c, *escapes.back(), 5000.0f);
         for (const Call& call : log.calls) {
             if (call.method == "Acquire") {
                 c.check(false, "the wheel was acquired before the first poll");
                 break;
             }
             if (call.method == "Poll") {
                 c.check(call.result == "8007000C", "the first poll found the wheel acquired");
                 break;
             }
         }
         std::vector<double> periods;
         for (size_t i = 1; i < escapes.size(); ++i) periods.push_back(escapes[i]->ms - escapes[i - 1]->ms);
         if (periods.size() >= 4) {
             std::sort(periods.begin(), periods.end());
             double median = periods[periods.size() / 2];
             // A loose bound only: the pace is a 50 ms sleep plus the cycle's own (slow under Wine) drawing.
             c.check(median >= 30 && median <= 500, format("median cycle period %.1f ms, expected about 50", median));
         }
     }},
    {"every-call-succeeds", "device C29B046D\nPoll 0\nAcquire 0\nlx -1234\n",
     L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: -1234 Acqs: 1 RPM: 5000", {1, 1, 1}, nullptr},
    // No read after access denied: the X axis stays at the 0 of process start.
    {"poll-access-denied", "device C29B046D\nPoll 80070005\nlx 777\n",
     L"Poll error: Access denied Acq error: 00000001 Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 5000", {1, 11, 0},
     [](Case& c, const CallLog& log) { c.check(log.count("GetDeviceState") == 0, "the state was read after access denied"); }},
    // Other poll failures are read anyway, and the read's result is what shows.
    {"poll-input-lost-acquire-refused", "device C29B046D\nPoll 8007001E\nAcquire 80070005\n",
     L"Poll error: Not acquired Acq error: Access denied Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 5000", {1, 11, 1},
     nullptr},
    {"read-fails", "device C29B046D\nGetDeviceState 800700AA\nlx 55\n",
     L"Poll error: Aquired Acq error: OK Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 5000", {1, 11, 1}, nullptr},
    {"send-fails", "device C29B046D\nEscape 80004005\n",
     L"Poll error: OK Acq error: OK Send RPM error: 80004005 X-axis: 0 Acqs: 11 RPM: 5000", {1, 11, 1}, nullptr},
};

// Two programs on one wheel: the second gets "access denied" for its exclusive acquisition and
// DIERR_NOTEXCLUSIVEACQUIRED for its escapes, which the wheel's driver never sees, and takes
// the wheel once the first has ended. (It cannot bind the first's port: its two boxes come first.)
void runSecondProgram(Case& c) {
    requirePortFree(c);
    Program first(c, oneWheel);
    HWND firstWindow = first.waitForMainWindow();
    first.expectStatus(first.statusBox(firstWindow), steadyLine(L"5000"));
    Program second(c, first);
    second.expectMessageBox(L"OutGauge Error", L"Could not bind socket");
    second.expectMessageBox(L"OutGauge Error", L"Error when receiving OutGauge packets");
    HWND secondWindow = second.waitForMainWindow();
    HWND secondBox = second.statusBox(secondWindow);
    second.expectStatus(secondBox,
                        L"Poll error: Not acquired Acq error: Access denied Send RPM error: 80040205 X-axis: 0 Acqs: 11 RPM: 5000");
    second.letCyclesPass(5);
    first.expectStatus(first.statusBox(firstWindow), steadyLine(L"5000"));
    // One log for both (thread ids are the wineserver's, so they tell the two update threads apart).
    CallLog log = first.calls();
    std::set<unsigned long> refusedBy;
    size_t carriedOut = 0;
    for (const Call* e : log.of("Escape"))
        if (e->result == "80040205") refusedBy.insert(e->thread);
    for (const Call* e : log.of("Escape"))
        if (e->result == "00000000") {
            ++carriedOut;
            c.check(refusedBy.count(e->thread) == 0, "the second program's update thread had an escape carried out");
        }
    c.check(refusedBy.size() == 1 && carriedOut >= 5,
            format("escapes refused on %u threads, %u carried out", static_cast<unsigned>(refusedBy.size()),
                   static_cast<unsigned>(carriedOut)));

    first.close(firstWindow);
    first.expectExit(0);
    second.expectStatus(secondBox, steadyLine(L"5000"));
    second.close(secondWindow);
    second.expectExit(0);
}

void runCycleCase(Case& c, const CycleCase& row) {
    requirePortFree(c);
    Program program(c, row.scenario);
    HWND mainWindow = program.waitForMainWindow();
    HWND box = program.statusBox(mainWindow);
    program.expectStatus(box, row.line);
    program.letCyclesPass(6);
    CallLog log = program.calls();
    checkCycles(c, log, row.perCycle);
    if (row.checkLog) row.checkLog(c, log);
    program.close(mainWindow);
    program.expectExit(0);
}

// ---- OutGauge datagrams on 127.0.0.1:30000 ----

void runDatagrams(Case& c) {
    requirePortFree(c);
    Program program(c, oneWheel);
    HWND mainWindow = program.waitForMainWindow();
    HWND box = program.statusBox(mainWindow);
    program.expectStatus(box, steadyLine(L"5000"));

    sendDatagram(c, outGaugePacket(250.5f));
    program.expectStatus(box, steadyLine(L"250.5"));
    c.check(logHasEscapeWith(program.calls(), 250.5f), "no escape record carrying 250.5");

    sendDatagram(c, outGaugePacket(99.99f));
    program.expectStatus(box, steadyLine(L"5000"));
    sendDatagram(c, outGaugePacket(100.0f));
    program.expectStatus(box, steadyLine(L"100"));

    // Only 127.0.0.1:30000 is bound: another loopback address or another port is not heard.
    sendDatagram(c, outGaugePacket(6000.0f), "127.0.0.2", 30000);
    sendDatagram(c, outGaugePacket(6000.0f), "127.0.0.1", 30001);
    program.letCyclesPass(5);
    std::wstring seen;
    sentText(box, seen);
    c.check(seen == steadyLine(L"100"), "after datagrams to 127.0.0.2:30000 and 127.0.0.1:30001: \"" + narrow(seen) + "\"");
    c.check(!logHasEscapeWith(program.calls(), 6000.0f), "a datagram to another address or port reached the wheel");

    sendDatagram(c, outGaugePacket(7777.5f));
    program.expectStatus(box, steadyLine(L"7777.5"));
    program.close(mainWindow);
    program.expectExit(0);
}

struct ReceiverFailure {
    const char* name;
    size_t datagramSize;
    const wchar_t* text;
};

const ReceiverFailure receiverFailures[] = {
    {"oversized-datagram", 600, L"Error when receiving OutGauge packets"},
    {"empty-datagram", 0, L"Lost connection with LFS"},
};

// The receiver reports and ends; the window and the cycle go on with the last speed.
void runReceiverFailure(Case& c, const ReceiverFailure& row) {
    requirePortFree(c);
    Program program(c, oneWheel);
    HWND mainWindow = program.waitForMainWindow();
    HWND box = program.statusBox(mainWindow);
    program.expectStatus(box, steadyLine(L"5000"));  // the socket is bound once the cycle runs
    sendDatagram(c, outGaugePacket(250.5f));
    program.expectStatus(box, steadyLine(L"250.5"));

    sendDatagram(c, outGaugePacket(3000.0f, row.datagramSize));
    program.waitForMessageBox(L"OutGauge Error");
    program.letCyclesPass(3);  // the box blocks only the receiver
    program.expectMessageBox(L"OutGauge Error", row.text);

    sendDatagram(c, outGaugePacket(4321.0f));
    program.letCyclesPass(5);
    std::wstring seen;
    sentText(box, seen);
    c.check(seen == steadyLine(L"250.5"), "after the receiver ended: \"" + narrow(seen) + "\"");
    c.check(!logHasEscapeWith(program.calls(), 4321.0f), "a datagram was received after the receiver ended");
    program.close(mainWindow);
    program.expectExit(0);
}

void runPortHeld(Case& c) {
    requirePortFree(c);
    SOCKET holder = holdPort30000();
    if (holder == INVALID_SOCKET) c.abort("UDP 127.0.0.1:30000 is held by another program; this case needs to hold it");
    struct Release {
        SOCKET s;
        ~Release() { closesocket(s); }
    } release{holder};
    Program program(c, oneWheel);
    program.expectMessageBox(L"OutGauge Error", L"Could not bind socket");
    program.expectMessageBox(L"OutGauge Error", L"Error when receiving OutGauge packets");
    HWND mainWindow = program.waitForMainWindow();
    HWND box = program.statusBox(mainWindow);
    program.expectStatus(box, steadyLine(L"5000"));
    program.letCyclesPass(3);
    program.close(mainWindow);
    program.expectExit(0);
    c.check(program.calls().count("Unacquire") == 1, "closing did not unacquire the wheel");
}

// ---- command-line options ----

const wchar_t* const usageLine =
    L"Usage: tachglow [--telemetry NAME|auto] [--port N] [--listen ADDRESS] [--from ADDRESS] [--range FIRST-RED|auto] "
    L"[--flash] [--off-after SECONDS] [--cycle MS] [--wheel g27|g29|g923|VID:PID] [--red-lines FILE|none] [--help] [--version]";

struct BadOption {
    const char* name;
    const wchar_t* arguments;
    const wchar_t* problem;
};

// A word that begins with a single dash, a slash or a dash pasted from a forum is an option too.
const BadOption badOptions[] = {
    {"bad-option", L"--range 8000-6000",
     L"--range takes FIRST-RED (whole rpm from 1 to 30000, FIRST below RED) or auto, not \"8000-6000\""},
    {"single-dash", L"-port 4444", L"Unknown option: -port (options begin with two hyphens, as in --help)"},
    {"slash", L"/?", L"Unknown option: /? (options begin with two hyphens, as in --help)"},
    {"em-dash", L"\u2014port 4444", L"Unknown option: \u2014port (options begin with two hyphens, as in --help)"},
};

// A bad option: its box, E_INVALIDARG, and nothing opened before it.
void runBadOption(Case& c, const BadOption& row) {
    Program program(c, oneWheel, false, row.arguments);
    program.expectMessageBox(L"Tachglow", std::wstring(row.problem) + L"\n\n" + usageLine);
    program.expectExit(0x80070057);
    for (HWND w : topWindowsOf(program.pid()))
        c.check(windowClass(w) != L"TACHGLOW", "the main window was created before the options were checked");
    // The DLL is loaded with the program; it must not have been called.
    c.check(program.calls().count("DirectInput8Create") == 0, "DirectInput was used before the options were checked");
}

// Another port and range, quoted as a shortcut's target may quote them: the datagram to
// that port reaches the wheel in a record with that range.
void runPortAndRange(Case& c) {
    requirePortFree(c);
    Program program(c, oneWheel, false, L"\"--port\" 30001 --range=6000-8500");
    HWND mainWindow = program.waitForMainWindow();
    HWND box = program.statusBox(mainWindow);
    program.expectStatus(box, steadyLine(L"5000 Range: 6000-8500"));
    sendDatagram(c, outGaugePacket(7250.5f), "127.0.0.1", 30001);
    program.expectStatus(box, steadyLine(L"7250.5 Range: 6000-8500"));
    program.letCyclesPass(2);  // the log's last lines are written after the status line
    bool found = false;
    CallLog log = program.calls();
    for (const Call* e : log.of("Escape"))
        found = found || arg(*e, "in") == revLightRecord(7250.5f, 6000.0f, 8500.0f);
    c.check(found, "no escape record with 7250.5 rpm in the range 6000-8500");
    program.close(mainWindow);
    program.expectExit(0);
}

// ---- the red-lines file ----

// An OutGauge datagram of a car (XRT unless named) at full throttle.
std::vector<char> fullThrottle(float rpm, const char* car = "XRT") {
    std::vector<char> p = outGaugePacket(rpm);
    std::memcpy(p.data() + 4, car, 3);
    float full = 1.0f;
    std::memcpy(p.data() + 48, &full, 4);
    return p;
}

std::string readWholeFile(const std::wstring& path) {
    std::string text;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), f)) > 0;) text.append(buffer, got);
    std::fclose(f);
    return text;
}

// A car the file knows is lit with its range from the first datagram; a line
// that cannot be read is named in the status line for a few seconds, and kept.
void runRedLinesFromTheFile(Case& c) {
    requirePortFree(c);
    std::wstring folder = paths.work + L"\\cases\\red-lines-from-the-file";
    CreateDirectoryW((paths.work + L"\\cases").c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring file = folder + L"\\red-lines.txt";
    FILE* f = _wfopen(file.c_str(), L"wb");
    if (!f) c.abort("cannot write the red-lines file");
    const char* const text = "outgauge \"XRT\" top=7927.8\r\noutgauge \"FBM\" top=fast\r\n";
    std::fputs(text, f);
    std::fclose(f);
    DeleteFileW((file + L".told").c_str());  // a bad line is told once, until it changes
    Program program(c, oneWheel, false, L"--range auto --red-lines \"" + file + L"\"");
    HWND mainWindow = program.waitForMainWindow();
    HWND box = program.statusBox(mainWindow);
    program.expectStatus(box, steadyLine(L"5000 Range: 4000-7500  Tachglow: in ") + file +
                                  L", line 2: \"fast\" is not a number; it is kept as it is (lines that cannot be "
                                  L"read: 1)");
    program.expectStatus(box, steadyLine(L"5000 Range: 4000-7500"));  // a few seconds later
    std::vector<char> datagram = outGaugePacket(6000.0f);
    std::memcpy(datagram.data() + 4, "XRT", 3);
    sendDatagram(c, datagram);
    program.expectStatus(box, steadyLine(L"6000 Range: 5383-7690 (XRT, learned)"));
    program.close(mainWindow);
    program.expectExit(0);
    c.check(readWholeFile(file) == text, "the file was rewritten though nothing changed");
}

// A first run: neither %APPDATA%\Tachglow nor the file in it is there. The first car learned
// is written at once, the folder made; a car learned 2 s before the window is closed (within
// the 10 s between two writes) is in the file after the run.
void runRedLinesAfterARun(Case& c) {
    requirePortFree(c);
    std::wstring appData = paths.work + L"\\cases\\red-lines-after-a-run\\appdata";
    CreateDirectoryW((paths.work + L"\\cases").c_str(), nullptr);
    CreateDirectoryW((paths.work + L"\\cases\\red-lines-after-a-run").c_str(), nullptr);
    CreateDirectoryW(appData.c_str(), nullptr);
    std::wstring folder = appData + L"\\Tachglow";
    std::wstring file = folder + L"\\red-lines.txt";
    // What an earlier run made: the file, one left half written, and the folder.
    DeleteFileW(file.c_str());
    DeleteFileW((file + L".new").c_str());
    RemoveDirectoryW(folder.c_str());
    if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
        c.abort("cannot remove " + narrow(folder) + " that an earlier run made");
    // The program inherits the driver's environment.
    SetEnvironmentVariableW(L"APPDATA", appData.c_str());
    Program program(c, oneWheel, false, L"--range auto");
    HWND mainWindow = program.waitForMainWindow();
    HWND box = program.statusBox(mainWindow);
    program.expectStatus(box, steadyLine(L"5000 Range: 4000-7500"));
    // The limiter held at full throttle, a datagram every 20 ms, until the status line says
    // the car is learned: however late the cycles come on a busy machine, the hold is long enough.
    auto hold = [&](float rpm, const char* car, const std::wstring& learned) {
        std::wstring seen;
        for (DWORD start = GetTickCount(); !(sentText(box, seen) && seen == learned);) {
            if (!program.running()) c.abort(format("the program ended with exit code 0x%08lX", program.exitCode()));
            if (GetTickCount() - start > 3 * statusTimeoutMs)
                c.abort("status line: expected \"" + narrow(learned) + "\", seen \"" + narrow(seen) + "\"");
            sendDatagram(c, fullThrottle(rpm, car));
            Sleep(20);
        }
    };
    hold(7600.0f, "XRT", steadyLine(L"7600 Range: 5160-7372 (XRT, learned)"));
    DWORD start = GetTickCount();
    while (readWholeFile(file).find("\r\noutgauge \"XRT\" top=7600\r\n") == std::string::npos) {
        if (GetTickCount() - start > statusTimeoutMs) c.abort("the first car learned is not written to " + narrow(file));
        Sleep(25);
    }
    hold(9200.0f, "FBM", steadyLine(L"9200 Range: 6247-8924 (FBM, learned)"));
    Sleep(2000);
    program.close(mainWindow);
    program.expectExit(0);
    std::string text = readWholeFile(file);
    c.check(text.rfind("# ", 0) == 0, "the file does not begin with the comment on how to edit it");
    c.check(text.find("\r\noutgauge \"XRT\" top=7600\r\n") != std::string::npos,
            "the first car learned is not in the file: " + text);
    c.check(text.find("\r\noutgauge \"FBM\" top=9200\r\n") != std::string::npos,
            "the car learned 2 s before the end is not in the file: " + text);
}

// ---- shared memory: the test game publishes a sim's mapping, the program reads it ----

// The test game as a process of its own in this prefix, ended through its stop file.
class TestGame {
public:
    TestGame(Case& c, const std::string& game) : case_(c) {
        std::wstring dir = paths.work + L"\\cases\\" + widen(c.name);
        stop_ = dir + L"\\stop-game";
        DeleteFileW(stop_.c_str());
        std::wstring commandLine = L"\"" + paths.testGame + L"\" --game " + widen(game) +
                                   L" --seconds 60 --ramp-seconds 1 --rpm-to 7000 --max-rpm 8000 --stop-file \"" + stop_ + L"\"";
        for (int attempt = 1;; ++attempt) {
            STARTUPINFOW si{};
            si.cb = sizeof si;
            std::vector<wchar_t> cl(commandLine.begin(), commandLine.end());
            cl.push_back(0);
            if (CreateProcessW(paths.testGame.c_str(), cl.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi_))
                return;
            if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 5)
                c.abort(format("cannot start the test game (error %lu)", GetLastError()));
            Sleep(500);
        }
    }
    ~TestGame() { end(); }
    // Ends the game as it ends itself, and waits until its mappings are gone with it.
    void end() {
        if (!pi_.hProcess) return;
        FILE* f = _wfopen(stop_.c_str(), L"w");
        if (f) std::fclose(f);
        if (WaitForSingleObject(pi_.hProcess, 5000) != WAIT_OBJECT_0) {
            case_.check(false, "the test game did not end within 5 s of its stop file");
            TerminateProcess(pi_.hProcess, 1);
            WaitForSingleObject(pi_.hProcess, 5000);
        }
        CloseHandle(pi_.hProcess);
        CloseHandle(pi_.hThread);
        pi_ = {};
    }

private:
    Case& case_;
    std::wstring stop_;
    PROCESS_INFORMATION pi_{};
};

float recordFloat(const std::string& hex, size_t index) {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(std::stoul(hex.substr(16 + 8 * index + 2 * i, 2), nullptr, 16));
    float f;
    std::memcpy(&f, b, 4);
    return f;
}

// The "in" field of every escape in the stand-in's log, read without parsing the other calls:
// a program that runs for a minute logs tens of thousands of them.
std::vector<std::string> escapeRecords(const std::wstring& log) {
    std::vector<std::string> records;
    HANDLE f = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return records;
    std::string all;
    char buf[65536];
    DWORD got;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) all.append(buf, got);
    CloseHandle(f);
    for (size_t at = all.find(" Escape "); at != std::string::npos; at = all.find(" Escape ", at + 1)) {
        size_t in = all.find(" in=", at), end = all.find('\n', at);
        if (in == std::string::npos || end == std::string::npos || in > end) continue;
        records.push_back(all.substr(in + 4, 40));
    }
    return records;
}

// The newest escape record whose speed is the one the game holds, as speed, first light, red line.
bool newestRecordAt(const std::vector<std::string>& records, float rpm, float out[3]) {
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->size() != 40 || it->compare(0, 16, "1400000001000000") != 0) continue;
        for (size_t i = 0; i < 3; ++i) out[i] = recordFloat(*it, i);
        if (std::fabs(out[0] - rpm) < 0.5f) return true;
    }
    return false;
}

struct SharedMemoryCase {
    const char* game;  // the test game's --game and the program's --telemetry
    float firstLight, redLine;  // the range the game's figures give
};
// The test game holds 7000 rpm with a top speed of 8000 (RaceRoom's in radians per second):
// the red line at 97 % of it and the first light at 70 % of that, except where the game says
// more: iRacing's car has its own first and last lights (6400 and 7200), RaceRoom its upshift
// speed (90 % of the top, 7200) as the red line.
const float testGameRedLine = 0.97f * 8000.0f, testGameFirstLight = 0.70f * testGameRedLine;
const SharedMemoryCase sharedMemoryCases[] = {
    {"iracing", 6400.0f, 7200.0f},
    {"assetto", testGameFirstLight, testGameRedLine},
    {"ams2", testGameFirstLight, testGameRedLine},
    {"raceroom", 0.70f * 7200.0f, 7200.0f},
    {"lmu", testGameFirstLight, testGameRedLine},
    {"rfactor2", testGameFirstLight, testGameRedLine},
};

// With --range auto the records carry the 7000 rpm the game holds and the range from its
// figures. When the game ends, the program lets go and the lights go out (--off-after 1); when
// it comes back, it is read again. No red lines are kept, so every run starts alike.
void runSharedMemory(Case& c, const SharedMemoryCase& row) {
    const float held = 7000.0f, redLine = row.redLine, firstLight = row.firstLight;
    CreateDirectoryW((paths.work + L"\\cases").c_str(), nullptr);
    CreateDirectoryW((paths.work + L"\\cases\\" + widen(c.name)).c_str(), nullptr);
    Program program(c, oneWheel, false,
                    L"--telemetry " + widen(row.game) + L" --range auto --off-after 1 --red-lines none");
    HWND mainWindow = program.waitForMainWindow();
    for (int round = 1; round <= 2; ++round) {
        TestGame game(c, row.game);
        float seen[3] = {};
        DWORD start = GetTickCount();
        bool lit = false;
        while (!(lit = newestRecordAt(escapeRecords(program.log()), held, seen)) && GetTickCount() - start < 15000) Sleep(200);
        if (!lit) {
            std::vector<std::string> records = escapeRecords(program.log());
            c.abort(format("round %d: no escape record carrying %.0f rpm within 15 s; the last: %s", round, held,
                           records.empty() ? "none" : records.back().c_str()));
        }
        // The range may follow the speed by a cycle: look again a few cycles on.
        Sleep(300);
        newestRecordAt(escapeRecords(program.log()), held, seen);
        c.check(std::fabs(seen[1] - firstLight) < 1.0f && std::fabs(seen[2] - redLine) < 1.0f,
                format("round %d: range %.1f-%.1f, expected %.1f-%.1f from the game's figures", round, seen[1], seen[2],
                       firstLight, redLine));
        game.end();
        // Gone: nothing new from the game, so the lights go out after a second.
        start = GetTickCount();
        bool out = false;
        while (!out && GetTickCount() - start < 8000) {
            std::vector<std::string> records = escapeRecords(program.log());
            out = !records.empty() && recordFloat(records.back(), 0) == 0.0f;
            Sleep(200);
        }
        c.check(out, format("round %d: the lights did not go out within 8 s of the game's end", round));
    }
    program.close(mainWindow);
    program.expectExit(0);
}

// F1's packets in the 2024 format (header 29 bytes, the player's car at index
// 27 of it, 22 cars): car telemetry (kind 6, 60-byte blocks, engine speed at
// 16) and car status (kind 7, 55-byte blocks, maxRPM at 17).
std::vector<char> f1Packet2024(int kind, int player, uint16_t value, int revLightsPercent = 0) {
    const size_t block = kind == 6 ? 60 : 55, size = kind == 6 ? 1352 : 1239, at = kind == 6 ? 16 : 17;
    std::vector<char> p(size, 0);
    p[0] = (char)(2024 & 0xFF);
    p[1] = (char)(2024 >> 8);
    p[2] = 24;
    p[6] = (char)kind;
    p[27] = (char)player;
    p[28] = (char)255;
    for (size_t car = 0; car < 22; ++car) {
        uint16_t v = (int)car == player ? value : (uint16_t)(4000 + car);
        p[29 + block * car + at] = (char)(v & 0xFF);
        p[29 + block * car + at + 1] = (char)(v >> 8);
    }
    if (kind == 6) p[29 + block * player + 19] = (char)revLightsPercent;  // the game's rev lights, in percent
    return p;
}

// An F1 car's shift point, learned in one run from the game's rev lights, is
// in %APPDATA%\Tachglow\red-lines.txt under the car's top speed, and the next
// run starts with it. The datagrams come slower than the update cycle, so
// that each one reaches the learner.
void runRedLinesF1ShiftPoint(Case& c) {
    std::wstring folder = paths.work + L"\\cases\\red-lines-f1-shift-point";
    std::wstring appData = folder + L"\\appdata";
    CreateDirectoryW((paths.work + L"\\cases").c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW(appData.c_str(), nullptr);
    std::wstring file = appData + L"\\Tachglow\\red-lines.txt";
    DeleteFileW(file.c_str());
    SetEnvironmentVariableW(L"APPDATA", appData.c_str());
    {
        Program program(c, oneWheel, false, L"--telemetry codemasters --range auto");
        HWND mainWindow = program.waitForMainWindow();
        HWND box = program.statusBox(mainWindow);
        program.expectStatus(box, steadyLine(L"5000 Range: 4000-7500"));
        sendDatagram(c, f1Packet2024(7, 5, 13000), "127.0.0.1", 20777);
        // Pulls through a gear, the rev lights full from 11800 on, a datagram
        // every 80 ms: each one seen by a cycle of its own, and none more than
        // 100 ms after the last, so that the light's turning on is a moment.
        for (int pull = 0; pull < 5; ++pull) {
            for (int rpm = 11300; rpm <= 12100; rpm += 100) {
                sendDatagram(c, f1Packet2024(6, 5, (uint16_t)rpm, rpm >= 11800 ? 100 : 85), "127.0.0.1", 20777);
                Sleep(80);
            }
            sendDatagram(c, f1Packet2024(6, 5, 9000, 40), "127.0.0.1", 20777);
            Sleep(80);
        }
        program.expectStatus(box, steadyLine(L"9000 Range: 8260-11800 (F1 2024, 13000, shift light)"));
        program.close(mainWindow);
        program.expectExit(0);
    }
    std::string text = readWholeFile(file);
    c.check(text.find("\r\ncodemasters \"F1 2024, 13000\" top=13000 shift=11800\r\n") != std::string::npos,
            "the car's shift point is not in the file: " + text);

    Program again(c, oneWheel, false, L"--telemetry codemasters --range auto");
    HWND mainWindow = again.waitForMainWindow();
    HWND box = again.statusBox(mainWindow);
    again.expectStatus(box, steadyLine(L"5000 Range: 4000-7500"));  // listening now
    sendDatagram(c, f1Packet2024(7, 5, 13000), "127.0.0.1", 20777);
    sendDatagram(c, f1Packet2024(6, 5, 9000, 40), "127.0.0.1", 20777);
    again.expectStatus(box, steadyLine(L"9000 Range: 8260-11800 (F1 2024, 13000, shift light)"));
    again.close(mainWindow);
    again.expectExit(0);
}

// The F1 format through Winsock's select and recvfrom: the escape records
// carry the player's speed and the range from its maxRPM.
void runCodemasters(Case& c) {
    Program program(c, oneWheel, false, L"--telemetry codemasters --range auto");
    HWND mainWindow = program.waitForMainWindow();
    HWND box = program.statusBox(mainWindow);
    program.expectStatus(box, steadyLine(L"5000 Range: 4000-7500"));
    sendDatagram(c, f1Packet2024(7, 21, 13100), "127.0.0.1", 20777);
    sendDatagram(c, f1Packet2024(6, 21, 9090), "127.0.0.1", 20777);
    program.expectStatus(box, steadyLine(L"9090 Range: 8895-12707 (F1 2024, 13100, from the game)"));
    program.letCyclesPass(2);
    // Within a hundredth of an rpm: the 32-bit build may keep the red line in
    // the x87's wider registers before it takes 70 % of it.
    float red = 0.97f * 13100.0f, first = 0.70f * red, seen[3] = {};
    bool found = newestRecordAt(escapeRecords(program.log()), 9090.0f, seen);
    c.check(found && std::fabs(seen[1] - first) < 0.01f && std::fabs(seen[2] - red) < 0.01f,
            format("no escape record with 9090 rpm in the range from maxRPM 13100 (%.3f-%.3f)", first, red));
    program.close(mainWindow);
    program.expectExit(0);
}

// auto under real Winsock: Assetto Corsa's handshake meets a closed port, which
// Windows answers with WSAECONNRESET on the next receive; the receiver skips
// it and goes on hearing the other formats, also after asking again.
void runAuto(Case& c) {
    requirePortFree(c);
    Program program(c, oneWheel, false, L"--telemetry auto");
    HWND mainWindow = program.waitForMainWindow();
    HWND box = program.statusBox(mainWindow);
    program.expectStatus(box, steadyLine(L"5000 Range: 4000-7500"));
    sendDatagram(c, outGaugePacket(6200.0f));
    program.expectStatus(box, steadyLine(L"6200 Range: 4000-7500"));
    Sleep(2500);  // Assetto Corsa is asked again meanwhile
    sendDatagram(c, f1Packet2024(6, 0, 7100), "127.0.0.1", 20777);
    program.expectStatus(box, steadyLine(L"7100 Range: 4000-7500 (F1 2024)"));
    c.check(program.messageBoxes().empty(), "a message box was shown");
    program.close(mainWindow);
    program.expectExit(0);
}

// Assetto Corsa's side, played by the driver on 127.0.0.1:9996: the program's
// handshake is answered with a car's name, its subscription with an update,
// and at its end it says goodbye.
struct AcGame {
    SOCKET s = INVALID_SOCKET;
    sockaddr_in client{};
    explicit AcGame(Case& c) {
        s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(9996);
        inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
        if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
            c.abort(format("cannot hold 127.0.0.1:9996: %d", WSAGetLastError()));
        DWORD wait = 5000;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    }
    ~AcGame() { closesocket(s); }
    // The operation of the next request, or -1 when none came within 5 s.
    int request() {
        char b[64];
        int length = sizeof client;
        int n = recvfrom(s, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&client), &length);
        return n == 12 && b[0] == 1 && b[4] == 1 ? b[8] : -1;
    }
    void reply(const std::vector<char>& b) {
        sendto(s, b.data(), static_cast<int>(b.size()), 0, reinterpret_cast<sockaddr*>(&client), sizeof client);
    }
};

void runAssettoCorsa(Case& c) {
    AcGame game(c);
    Program program(c, oneWheel, false, L"--telemetry ac");
    c.check(game.request() == 0, "no handshake");
    std::vector<char> handshake(408, 0);
    const char car[] = "ks_ferrari_488_gt3%";
    for (size_t i = 0; i + 1 < sizeof car; ++i) handshake[2 * i] = car[i];
    game.reply(handshake);
    c.check(game.request() == 1, "no subscription");
    std::vector<char> update(328, 0);
    update[0] = 'a';
    update[4] = (char)(328 & 0xFF);
    update[5] = (char)(328 >> 8);
    float rpm = 6043.0f;
    std::memcpy(update.data() + 68, &rpm, 4);
    game.reply(update);
    HWND mainWindow = program.waitForMainWindow();
    HWND box = program.statusBox(mainWindow);
    program.expectStatus(box, steadyLine(L"6043 Range: 4000-7500 (ks_ferrari_488_gt3)"));
    program.close(mainWindow);
    program.expectExit(0);
    c.check(game.request() == 3, "no goodbye");
}

// ---- a running window for the screenshot, taken by the runner with ImageMagick ----

void runScreenshot(Case& c) {
    requirePortFree(c);
    Program program(c, oneWheel);
    HWND mainWindow = program.waitForMainWindow();
    HWND box = program.statusBox(mainWindow);
    program.expectStatus(box, steadyLine(L"5000"));  // the socket is bound once the cycle runs
    sendDatagram(c, outGaugePacket(250.5f));
    program.expectStatus(box, steadyLine(L"250.5"));
    Sleep(300);  // let Wine finish drawing the frame
    RECT r;
    GetWindowRect(mainWindow, &r);
    std::wstring ready = paths.work + L"\\screenshot-ready", done = paths.work + L"\\screenshot-done";
    DeleteFileW(done.c_str());
    FILE* f = _wfopen((ready + L".tmp").c_str(), L"w");
    if (!f) c.abort("cannot write the screenshot request");
    std::fprintf(f, "%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
    std::fclose(f);
    MoveFileExW((ready + L".tmp").c_str(), ready.c_str(), MOVEFILE_REPLACE_EXISTING);
    DWORD start = GetTickCount();
    while (GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - start > 60000) c.abort("the runner took no screenshot within 60 s");
        Sleep(50);
    }
    program.close(mainWindow);
    program.expectExit(0);
}

// The executable from the release zip, unpacked as a user would and started from there
// with the test wheel beside it: it lights the wheel from a datagram and ends with 0.
void runRelease(Case& c) {
    requirePortFree(c);
    Program program(c, oneWheel);
    HWND mainWindow = program.waitForMainWindow();
    HWND box = program.statusBox(mainWindow);
    program.expectStatus(box, steadyLine(L"5000"));
    sendDatagram(c, outGaugePacket(6200.0f));
    program.expectStatus(box, steadyLine(L"6200"));
    c.check(logHasEscapeWith(program.calls(), 6200.0f), "no escape record carrying 6200");
    program.close(mainWindow);
    program.expectExit(0);
}

// ---- the games that share memory: the driver is the game ----

// A game's named mapping, made as the game makes it and written frame by frame.
class GameMapping {
public:
    GameMapping(Case& c, const wchar_t* name, size_t size) : case_(c) {
        handle_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, (DWORD)size, name);
        if (!handle_) c.abort(format("CreateFileMappingW failed (error %lu)", GetLastError()));
        view_ = static_cast<unsigned char*>(MapViewOfFile(handle_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (!view_) c.abort(format("MapViewOfFile failed (error %lu)", GetLastError()));
        size_ = size;
    }
    ~GameMapping() { end(); }
    void write(const std::vector<unsigned char>& frame) {
        if (frame.size() > size_) case_.abort("a frame larger than the mapping");
        memcpy(view_, frame.data(), frame.size());
    }
    // The game ends: it lets go of its mapping (the program's handle may keep it a while).
    void end() {
        if (view_) UnmapViewOfFile(view_);
        if (handle_) CloseHandle(handle_);
        view_ = nullptr;
        handle_ = nullptr;
    }

private:
    Case& case_;
    HANDLE handle_ = nullptr;
    unsigned char* view_ = nullptr;
    size_t size_ = 0;
};

// Waits (up to 10 s) for an escape record carrying `rpm` in the default range.
void expectLit(Case& c, Program& program, float rpm) {
    DWORD start = GetTickCount();
    while (!logHasEscapeWith(program.calls(), rpm)) {
        if (GetTickCount() - start > 10000) c.abort(format("no escape record carrying %.1f within 10 s", rpm));
        Sleep(25);
    }
}

// Automobilista 2: a frame being written (odd sequence number) never reaches the wheel, a
// pause puts the lights out, and a game that ends and starts again is found again.
void runAms2(Case& c) {
    views::Pcars2Frame frame;
    frame.sequence = 2;
    {
        GameMapping game(c, PCARS2_MAPPING_NAME, views::pcars2(frame).size());
        game.write(views::pcars2(frame));
        Program program(c, oneWheel, false, L"--telemetry ams2 --off-after 5");
        HWND mainWindow = program.waitForMainWindow();
        expectLit(c, program, 6500.0f);

        views::Pcars2Frame writing = frame;
        writing.sequence = 3, writing.rpm = 9999.0f;
        game.write(views::pcars2(writing));
        program.letCyclesPass(6);
        c.check(!logHasEscapeWith(program.calls(), 9999.0f), "a frame being written reached the wheel");

        views::Pcars2Frame paused = frame;
        paused.sequence = 4, paused.gameState = 3, paused.rpm = 5100.0f;
        game.write(views::pcars2(paused));
        expectLit(c, program, 0.0f);
        c.check(!logHasEscapeWith(program.calls(), 5100.0f), "a paused game's speed reached the wheel");

        game.end();
        Sleep(3500);  // the program lets go once the counter has stood still
        views::Pcars2Frame again;
        again.sequence = 2, again.rpm = 4321.0f;
        GameMapping restarted(c, PCARS2_MAPPING_NAME, views::pcars2(again).size());
        restarted.write(views::pcars2(again));
        expectLit(c, program, 4321.0f);
        program.close(mainWindow);
        program.expectExit(0);
    }
}

// iRacing: the variables found by name, here in the other order than usual.
void runIRacing(Case& c) {
    views::IRacingFrame frame;
    frame.reversed = true;
    frame.rpm = 7100.0f;
    std::vector<unsigned char> view = views::iRacing(frame);
    GameMapping game(c, IRACING_MAPPING_NAME, view.size());
    game.write(view);
    Program program(c, oneWheel, false, L"--telemetry iracing --off-after 5");
    HWND mainWindow = program.waitForMainWindow();
    expectLit(c, program, 7100.0f);
    frame.tick += 1, frame.rpm = 7200.0f;
    game.write(views::iRacing(frame));
    expectLit(c, program, 7200.0f);
    program.close(mainWindow);
    program.expectExit(0);
}

// A game asked for whose shared memory is not there: after 5 s the status
// line names it for a few seconds, with no box, and then the line is the
// steady one again.
void runWaitingNote(Case& c) {
    Program program(c, oneWheel, false, L"--telemetry raceroom");
    HWND mainWindow = program.waitForMainWindow();
    HWND box = program.statusBox(mainWindow);
    const std::wstring steady = steadyLine(L"5000 Range: 4000-7500");
    program.expectStatus(box, steady);
    program.expectStatus(box, steady + L"  Tachglow: waiting for RaceRoom's shared memory ($R3E): start the game", 15000);
    program.expectStatus(box, steady, 15000);
    program.close(mainWindow);
    program.expectExit(0);
}

// ---- the groups ----

// ---- --cycle (the 64-bit build only: see the runner below) ----

#ifdef _WIN64

// The same second of datagrams at 60 Hz, each its own speed, to the program
// started plainly (a 50 ms cycle) and with --cycle 10: how many escape records
// carry one of them, and how many of the datagrams some record carried.
struct StreamSeen {
    size_t records = 0, carried = 0;
    double narrowestGapMs = 1e9, widestGapMs = 0;  // between two sends
};

StreamSeen playStream(Case& c, const std::wstring& arguments) {
    const int count = 60;
    Program program(c, oneWheel, false, arguments);
    HWND mainWindow = program.waitForMainWindow();
    program.letCyclesPass(3);
    StreamSeen seen;
    // Paced by the performance counter: Wine's GetTickCount can stand still for
    // tens of milliseconds, which would send the datagrams in bursts.
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    // One socket for the stream: a socket made and closed for each datagram
    // costs Wine's server two calls more, which a loaded machine feels.
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(30000);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    double lastSent = 0;
    for (int k = 0; k < count; ++k) {
        std::vector<char> datagram = outGaugePacket(3000.0f + 50.0f * k);
        if (sendto(s, datagram.data(), (int)datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) !=
            (int)datagram.size())
            c.check(false, format("sendto failed: %d", WSAGetLastError()));
        QueryPerformanceCounter(&now);
        double sentAt = (now.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
        if (k > 0) {
            seen.widestGapMs = std::max(seen.widestGapMs, sentAt - lastSent);
            seen.narrowestGapMs = std::min(seen.narrowestGapMs, sentAt - lastSent);
        }
        lastSent = sentAt;
        double next = (k + 1) * 1000.0 / 60;
        for (;;) {
            QueryPerformanceCounter(&now);
            double passed = (now.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
            if (passed >= next) break;
            Sleep(next - passed > 2 ? (DWORD)(next - passed - 1) : 0);
        }
    }
    closesocket(s);
    program.letCyclesPass(3);  // the log's last lines are written after the cycle
    std::vector<bool> carried(count, false);
    for (const std::string& record : escapeRecords(program.log())) {
        if (record.size() != 40) continue;
        float rpm = recordFloat(record, 0);
        int k = (int)std::lround((rpm - 3000.0f) / 50.0f);
        if (k < 0 || k >= count || std::fabs(rpm - (3000.0f + 50.0f * k)) > 0.01f) continue;
        ++seen.records;
        carried[k] = true;
    }
    for (bool b : carried) seen.carried += b ? 1 : 0;
    program.close(mainWindow);
    program.expectExit(0);
    return seen;
}

// With --cycle 10 a new datagram wakes the cycle: the wheel is sent about
// each of them, where the plain 50 ms cycle sends about one in three. Under
// Wine every wake goes through its server, which a loaded machine slows, so
// the case asks for half as many again as the plain cycle gives, not for all.
void runCycleOption(Case& c) {
    requirePortFree(c);
    StreamSeen plain = playStream(c, L"");
    StreamSeen fast = playStream(c, L"--cycle 10");
    std::printf("    60 datagrams at 60 Hz (sent %.1f to %.1f ms apart with --cycle 10): started plainly %u records carried "
                "%u of them; with --cycle 10 %u records carried %u\n",
                fast.narrowestGapMs, fast.widestGapMs, (unsigned)plain.records, (unsigned)plain.carried,
                (unsigned)fast.records, (unsigned)fast.carried);
    c.check(plain.carried <= 30, format("started plainly, %u of 60 datagrams reached the wheel: more than a 50 ms cycle can",
                                        (unsigned)plain.carried));
    c.check(2 * fast.records > 3 * plain.records && 2 * fast.carried > 3 * plain.carried,
            "--cycle 10 did not follow the datagrams more closely than the plain cycle");
}
#endif

struct Runner {
    int passed = 0, failed = 0;

    void run(const std::string& name, const std::function<void(Case&)>& body) {
        Case c{name, {}};
        std::printf("case %s ...\n", name.c_str());
        std::fflush(stdout);
        try {
            body(c);
        } catch (const CaseAborted&) {
        }
        if (c.failures.empty()) {
            ++passed;
            std::printf("case %s: ok\n", name.c_str());
        } else {
            ++failed;
            std::printf("case %s: FAILED\n", name.c_str());
            for (const std::string& f : c.failures) std::printf("    %s\n", f.c_str());
            CallLog log = readCallLog(paths.work + L"\\cases\\" + widen(name) + L"\\dinput8-standin.log");
            if (!log.calls.empty()) {
                size_t from = log.calls.size() > 40 ? log.calls.size() - 40 : 0;
                std::printf("    last calls in the stand-in's log:\n");
                for (size_t i = from; i < log.calls.size(); ++i) std::printf("      %s\n", describeCall(log.calls[i]).c_str());
            }
        }
        std::fflush(stdout);
    }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: tachglow-wine-driver startup|window|cycle|outgauge|options|screenshot|release "
                             "<tachglow.exe> <dinput8.dll> <work folder>\n"
                             "       tachglow-wine-driver testgame <tachglow.exe> <dinput8.dll> <work folder> <tachglow-test-game.exe>\n");
        return 2;
    }
    auto path = [](const wchar_t* a) { return windowsPath(narrow(a).c_str()); };
    std::string group = narrow(argv[1]);
    paths = {path(argv[2]), path(argv[3]), path(argv[4]), L"", false};
    if (argc == 6) paths.testGame = path(argv[5]);
    for (const std::wstring* p : {&paths.exe, &paths.standin})
        if (GetFileAttributesW(p->c_str()) == INVALID_FILE_ATTRIBUTES) {
            std::printf("missing: %s\n", narrow(*p).c_str());
            return 2;
        }
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);

    Runner r;
    if (group == "startup") {
        for (const StartupFailure& row : startupFailures)
            r.run(row.name, [&](Case& c) { runStartupFailure(c, row); });
    } else if (group == "window") {
        r.run("window", runWindow);
    } else if (group == "cycle") {
        for (const CycleCase& row : cycleCases) r.run(row.name, [&](Case& c) { runCycleCase(c, row); });
        r.run("second-program", runSecondProgram);
    } else if (group == "outgauge") {
        r.run("datagrams", runDatagrams);
        for (const ReceiverFailure& row : receiverFailures)
            r.run(row.name, [&](Case& c) { runReceiverFailure(c, row); });
        r.run("port-held", runPortHeld);
    } else if (group == "options") {
        for (const BadOption& row : badOptions) r.run(row.name, [&](Case& c) { runBadOption(c, row); });
        r.run("port-and-range", runPortAndRange);
        r.run("red-lines-from-the-file", runRedLinesFromTheFile);
        r.run("red-lines-after-a-run", runRedLinesAfterARun);
        r.run("codemasters", runCodemasters);
        r.run("red-lines-f1-shift-point", runRedLinesF1ShiftPoint);
        r.run("auto", runAuto);
        r.run("assetto-corsa", runAssettoCorsa);
#ifdef _WIN64
        // The 32-bit Wine here runs the program too slowly for a pace to be measured: started
        // plainly it makes about 11 of its 20 cycles a second.
        r.run("cycle-option", runCycleOption);
#endif
    } else if (group == "screenshot") {
        r.run("screenshot", runScreenshot);
    } else if (group == "sharedmemory") {
        r.run("ams2", runAms2);
        r.run("iracing", runIRacing);
        r.run("waiting-note", runWaitingNote);
    } else if (group == "testgame") {
        if (GetFileAttributesW(paths.testGame.c_str()) == INVALID_FILE_ATTRIBUTES) {
            std::printf("missing: the test game (%s)\n", narrow(paths.testGame).c_str());
            return 2;
        }
        for (const SharedMemoryCase& row : sharedMemoryCases)
            r.run(std::string("test-game-") + row.game, [&](Case& c) { runSharedMemory(c, row); });
    } else if (group == "release") {
        paths.inPlace = true;
        r.run("release", runRelease);
    } else {
        std::printf("unknown group %s\n", group.c_str());
        return 2;
    }
    std::printf("wine %s: %d passed, %d failed\n", group.c_str(), r.passed, r.failed);
    return r.failed == 0 ? 0 : 1;
}

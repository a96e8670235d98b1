// A stand-in dinput8.dll for running tachglow.exe under Wine with no wheel attached.
//
// Put next to the executable and loaded with WINEDLLOVERRIDES=dinput8=n,b, it plays the
// controllers and the method results that a scenario file next to it describes, and
// writes every call with its arguments and a timestamp to a log file next to it, which
// the test driver reads back.
//
// Scenario file "dinput8-standin.txt", one setting a line, '#' starts a comment:
//   create <hex>                  result of DirectInput8Create (default 0)
//   enum <hex>                    result of EnumDevices (default 0; a failure lists nothing)
//   device <product> [<hex>]      an attached game controller with guidProduct.Data1 = product,
//                                 and the result of CreateDevice for it (default 0)
//   lx <int>                      the X axis that a successful GetDeviceState reports
//   <Method> <r1> <r2> ...        results of SetDataFormat, SetCooperativeLevel, Poll, Acquire,
//                                 GetDeviceState or Escape, in call order; the last one repeats.
//                                 "auto" stands for the behaviour of a real device: Acquire
//                                 gives 0 when not acquired and 1 (S_FALSE) when already
//                                 acquired; Poll and GetDeviceState give DIERR_NOTACQUIRED
//                                 while not acquired and 0 otherwise. Every method is "auto"
//                                 (or 0) unless the scenario says otherwise.
//
// Exclusive acquisition holds across processes, as DirectInput's does: an Acquire of a device set
// to DISCL_EXCLUSIVE first takes the file "dinput8-standin-device<n>.held" next to the DLL, opened
// with no sharing, and keeps it until Unacquire or the end of the process, whatever the scripted
// result. While another process holds it, Acquire gives DIERR_OTHERAPPHASPRIO (80070005) without
// taking a scripted result, and an unscripted Escape gives DIERR_NOTEXCLUSIVEACQUIRED (80040205),
// which DirectInput answers to an escape without exclusive acquisition. So two programs started
// from one folder share one wheel.
//
// Log file "dinput8-standin.log", one call a line:
//   <microseconds since load> <thread id> <Method> [key=value ...] -> <result as 8 hex digits>

#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const HRESULT notAcquired = static_cast<HRESULT>(0x8007000CL);
const HRESULT otherAppHasPriority = static_cast<HRESULT>(0x80070005L);
const HRESULT notExclusiveAcquired = static_cast<HRESULT>(0x80040205L);
const long long autoResult = 0x100000000LL;  // outside the 32-bit range: "behave like a device"

struct ResultSequence {
    std::vector<long long> results{autoResult};
    size_t next = 0;

    long long take() {
        long long r = results[next < results.size() ? next : results.size() - 1];
        if (next < results.size()) ++next;
        return r;
    }
};

struct Controller {
    DWORD product;
    HRESULT createResult;
};

struct Scenario {
    HRESULT createResult = S_OK;
    HRESULT enumResult = S_OK;
    std::vector<Controller> controllers;
    LONG lx = 0;
    ResultSequence setDataFormat, setCooperativeLevel, poll, acquire, getDeviceState, escape;
};

CRITICAL_SECTION logLock;
HANDLE logFile = INVALID_HANDLE_VALUE;
LARGE_INTEGER loadTime, counterFrequency;
Scenario scenario;
bool scenarioRead = false;
HMODULE thisModule;

std::wstring besideThisDll(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(thisModule, path, MAX_PATH);
    std::wstring p(path, n);
    size_t slash = p.find_last_of(L"\\/");
    return p.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + name;
}

// Every call is written through at once, so that the driver sees it while the program runs
// and nothing is lost when the program is ended without warning.
void logCall(const char* format, ...) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    long long micros = (now.QuadPart - loadTime.QuadPart) * 1000000LL / counterFrequency.QuadPart;
    char line[512];
    int n = std::snprintf(line, sizeof line, "%lld %lu ", micros, GetCurrentThreadId());
    va_list args;
    va_start(args, format);
    n += std::vsnprintf(line + n, sizeof line - n - 2, format, args);
    va_end(args);
    if (n > static_cast<int>(sizeof line) - 2) n = sizeof line - 2;
    line[n++] = '\n';
    EnterCriticalSection(&logLock);
    if (logFile != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(logFile, line, n, &written, nullptr);
    }
    LeaveCriticalSection(&logLock);
}

long long parseResult(const char* word) {
    if (std::strcmp(word, "auto") == 0) return autoResult;
    return static_cast<long long>(static_cast<unsigned long>(std::strtoul(word, nullptr, 16)));
}

void readScenario() {
    if (scenarioRead) return;
    scenarioRead = true;
    std::wstring path = besideThisDll(L"dinput8-standin.txt");
    FILE* f = _wfopen(path.c_str(), L"r");
    if (!f) {
        logCall("Scenario missing: no controllers, every method auto");
        return;
    }
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        if (char* hash = std::strchr(line, '#')) *hash = 0;
        std::vector<std::string> words;
        for (char* w = std::strtok(line, " \t\r\n"); w; w = std::strtok(nullptr, " \t\r\n")) words.push_back(w);
        if (words.empty()) continue;
        const std::string& key = words[0];
        if (key == "create" && words.size() > 1) {
            scenario.createResult = static_cast<HRESULT>(parseResult(words[1].c_str()));
        } else if (key == "enum" && words.size() > 1) {
            scenario.enumResult = static_cast<HRESULT>(parseResult(words[1].c_str()));
        } else if (key == "device" && words.size() > 1) {
            Controller c{static_cast<DWORD>(std::strtoul(words[1].c_str(), nullptr, 16)), S_OK};
            if (words.size() > 2) c.createResult = static_cast<HRESULT>(parseResult(words[2].c_str()));
            scenario.controllers.push_back(c);
        } else if (key == "lx" && words.size() > 1) {
            scenario.lx = std::strtol(words[1].c_str(), nullptr, 10);
        } else {
            ResultSequence* seq = key == "SetDataFormat"         ? &scenario.setDataFormat
                                  : key == "SetCooperativeLevel" ? &scenario.setCooperativeLevel
                                  : key == "Poll"                ? &scenario.poll
                                  : key == "Acquire"             ? &scenario.acquire
                                  : key == "GetDeviceState"      ? &scenario.getDeviceState
                                  : key == "Escape"              ? &scenario.escape
                                                                 : nullptr;
            if (!seq || words.size() < 2) {
                logCall("Scenario bad-line key=%s", key.c_str());
                continue;
            }
            seq->results.clear();
            for (size_t i = 1; i < words.size(); ++i) seq->results.push_back(parseResult(words[i].c_str()));
        }
    }
    std::fclose(f);
    logCall("Scenario read controllers=%u", static_cast<unsigned>(scenario.controllers.size()));
}

// Controller n (1-based) has the instance GUID {n-5354-4e44-...}: easy to tell apart in the log.
GUID instanceGuid(size_t index) {
    GUID g = {static_cast<DWORD>(index + 1), 0x5354, 0x4E44, {0x8B, 0x1D, 0, 0, 0, 0, 0, 0}};
    return g;
}

// The form DirectInput gives a USB device's product GUID: Data1 holds product and vendor id.
GUID productGuid(DWORD product) {
    GUID g = {product, 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
    return g;
}

int controllerIndexOf(REFGUID guid) {
    for (size_t i = 0; i < scenario.controllers.size(); ++i)
        if (IsEqualGUID(guid, instanceGuid(i))) return static_cast<int>(i) + 1;
    return 0;
}

unsigned long hex(HRESULT r) { return static_cast<unsigned long>(r); }

class StandinDevice : public IDirectInputDevice8W {
public:
    explicit StandinDevice(int number) : number_(number) {}

    // IUnknown
    STDMETHOD(QueryInterface)(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirectInputDevice8W)) {
            *out = this;
            AddRef();
            logCall("Device.QueryInterface device=%d -> 00000000", number_);
            return S_OK;
        }
        *out = nullptr;
        logCall("Device.QueryInterface device=%d -> %08lX", number_, hex(E_NOINTERFACE));
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return InterlockedIncrement(&refs_); }
    STDMETHOD_(ULONG, Release)() override {
        LONG left = InterlockedDecrement(&refs_);
        logCall("Device.Release device=%d refs=%ld", number_, left);
        // Never freed: the program may still hold the pointer after a faulty release,
        // and a crash there would hide what the log shows.
        return static_cast<ULONG>(left);
    }

    // The methods the program uses.
    STDMETHOD(SetDataFormat)(LPCDIDATAFORMAT format) override {
        HRESULT r = fromSequence(scenario.setDataFormat, S_OK);
        if (format)
            logCall("SetDataFormat device=%d dwSize=%lu dwObjSize=%lu dwFlags=%lu dwDataSize=%lu dwNumObjs=%lu -> %08lX",
                    number_, format->dwSize, format->dwObjSize, format->dwFlags, format->dwDataSize,
                    format->dwNumObjs, hex(r));
        else
            logCall("SetDataFormat device=%d format=null -> %08lX", number_, hex(r));
        return r;
    }
    STDMETHOD(SetCooperativeLevel)(HWND window, DWORD flags) override {
        HRESULT r = fromSequence(scenario.setCooperativeLevel, S_OK);
        if (r >= 0) exclusive_ = (flags & DISCL_EXCLUSIVE) != 0;
        logCall("SetCooperativeLevel device=%d hwnd=%llX flags=%lu -> %08lX", number_,
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)), flags, hex(r));
        return r;
    }
    STDMETHOD(Acquire)() override {
        EnterCriticalSection(&logLock);
        if (exclusive_ && hold_ == INVALID_HANDLE_VALUE) {
            std::wstring name = L"dinput8-standin-device" + std::to_wstring(number_) + L".held";
            hold_ = CreateFileW(besideThisDll(name.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (hold_ == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
                LeaveCriticalSection(&logLock);
                logCall("Acquire device=%d holder=other -> %08lX", number_, hex(otherAppHasPriority));
                return otherAppHasPriority;
            }
        }
        long long scripted = scenario.acquire.take();
        HRESULT r;
        if (scripted == autoResult) {
            r = acquired_ ? S_FALSE : S_OK;
            acquired_ = true;
        } else {
            r = static_cast<HRESULT>(scripted);
            if (r >= 0) acquired_ = true;
        }
        LeaveCriticalSection(&logLock);
        logCall("Acquire device=%d -> %08lX", number_, hex(r));
        return r;
    }
    STDMETHOD(Unacquire)() override {
        EnterCriticalSection(&logLock);
        HRESULT r = acquired_ ? S_OK : DI_NOEFFECT;
        acquired_ = false;
        if (hold_ != INVALID_HANDLE_VALUE) {
            CloseHandle(hold_);
            hold_ = INVALID_HANDLE_VALUE;
        }
        LeaveCriticalSection(&logLock);
        logCall("Unacquire device=%d -> %08lX", number_, hex(r));
        return r;
    }
    STDMETHOD(Poll)() override {
        HRESULT r = fromSequence(scenario.poll, acquired_ ? S_OK : notAcquired);
        logCall("Poll device=%d -> %08lX", number_, hex(r));
        return r;
    }
    STDMETHOD(GetDeviceState)(DWORD size, LPVOID data) override {
        HRESULT r = fromSequence(scenario.getDeviceState, acquired_ ? S_OK : notAcquired);
        // A real device checks the size against the data format it was given.
        if (r >= 0 && (size != sizeof(DIJOYSTATE2) || !data)) r = DIERR_INVALIDPARAM;
        if (r >= 0) {
            DIJOYSTATE2 state;
            std::memset(&state, 0, sizeof state);
            state.lX = scenario.lx;
            std::memcpy(data, &state, sizeof state);
        }
        logCall("GetDeviceState device=%d cbData=%lu -> %08lX", number_, size, hex(r));
        return r;
    }
    STDMETHOD(Escape)(LPDIEFFESCAPE escape) override {
        HRESULT r = fromSequence(scenario.escape, !exclusive_ || hold_ != INVALID_HANDLE_VALUE ? S_OK : notExclusiveAcquired);
        if (!escape) {
            logCall("Escape device=%d escape=null -> %08lX", number_, hex(r));
            return r;
        }
        char bytes[2 * 64 + 1] = "";
        DWORD shown = escape->lpvInBuffer ? (escape->cbInBuffer < 64 ? escape->cbInBuffer : 64) : 0;
        for (DWORD i = 0; i < shown; ++i)
            std::snprintf(bytes + 2 * i, 3, "%02X", static_cast<const unsigned char*>(escape->lpvInBuffer)[i]);
        logCall("Escape device=%d dwSize=%lu dwCommand=%lu cbInBuffer=%lu in=%s out=%s cbOutBuffer=%lu -> %08lX",
                number_, escape->dwSize, escape->dwCommand, escape->cbInBuffer,
                escape->lpvInBuffer ? bytes : "null", escape->lpvOutBuffer ? "set" : "null",
                escape->cbOutBuffer, hex(r));
        return r;
    }

    // Everything else is not expected from the program: logged, and refused.
    STDMETHOD(GetCapabilities)(LPDIDEVCAPS) override { return unexpected("GetCapabilities"); }
    STDMETHOD(EnumObjects)(LPDIENUMDEVICEOBJECTSCALLBACKW, LPVOID, DWORD) override { return unexpected("EnumObjects"); }
    STDMETHOD(GetProperty)(REFGUID, LPDIPROPHEADER) override { return unexpected("GetProperty"); }
    STDMETHOD(SetProperty)(REFGUID, LPCDIPROPHEADER) override { return unexpected("SetProperty"); }
    STDMETHOD(GetDeviceData)(DWORD, LPDIDEVICEOBJECTDATA, LPDWORD, DWORD) override { return unexpected("GetDeviceData"); }
    STDMETHOD(SetEventNotification)(HANDLE) override { return unexpected("SetEventNotification"); }
    STDMETHOD(GetObjectInfo)(LPDIDEVICEOBJECTINSTANCEW, DWORD, DWORD) override { return unexpected("GetObjectInfo"); }
    STDMETHOD(GetDeviceInfo)(LPDIDEVICEINSTANCEW) override { return unexpected("GetDeviceInfo"); }
    STDMETHOD(RunControlPanel)(HWND, DWORD) override { return unexpected("RunControlPanel"); }
    STDMETHOD(Initialize)(HINSTANCE, DWORD, REFGUID) override { return unexpected("Initialize"); }
    STDMETHOD(CreateEffect)(REFGUID, LPCDIEFFECT, LPDIRECTINPUTEFFECT*, LPUNKNOWN) override { return unexpected("CreateEffect"); }
    STDMETHOD(EnumEffects)(LPDIENUMEFFECTSCALLBACKW, LPVOID, DWORD) override { return unexpected("EnumEffects"); }
    STDMETHOD(GetEffectInfo)(LPDIEFFECTINFOW, REFGUID) override { return unexpected("GetEffectInfo"); }
    STDMETHOD(GetForceFeedbackState)(LPDWORD) override { return unexpected("GetForceFeedbackState"); }
    STDMETHOD(SendForceFeedbackCommand)(DWORD) override { return unexpected("SendForceFeedbackCommand"); }
    STDMETHOD(EnumCreatedEffectObjects)(LPDIENUMCREATEDEFFECTOBJECTSCALLBACK, LPVOID, DWORD) override {
        return unexpected("EnumCreatedEffectObjects");
    }
    STDMETHOD(SendDeviceData)(DWORD, LPCDIDEVICEOBJECTDATA, LPDWORD, DWORD) override { return unexpected("SendDeviceData"); }
    STDMETHOD(EnumEffectsInFile)(LPCWSTR, LPDIENUMEFFECTSINFILECALLBACK, LPVOID, DWORD) override {
        return unexpected("EnumEffectsInFile");
    }
    STDMETHOD(WriteEffectToFile)(LPCWSTR, DWORD, LPDIFILEEFFECT, DWORD) override { return unexpected("WriteEffectToFile"); }
    STDMETHOD(BuildActionMap)(LPDIACTIONFORMATW, LPCWSTR, DWORD) override { return unexpected("BuildActionMap"); }
    STDMETHOD(SetActionMap)(LPDIACTIONFORMATW, LPCWSTR, DWORD) override { return unexpected("SetActionMap"); }
    STDMETHOD(GetImageInfo)(LPDIDEVICEIMAGEINFOHEADERW) override { return unexpected("GetImageInfo"); }

private:
    // Scripted results take the place of the device's own; "auto" keeps the device's.
    HRESULT fromSequence(ResultSequence& seq, HRESULT deviceOwn) {
        EnterCriticalSection(&logLock);
        long long scripted = seq.take();
        LeaveCriticalSection(&logLock);
        return scripted == autoResult ? deviceOwn : static_cast<HRESULT>(scripted);
    }
    HRESULT unexpected(const char* method) {
        logCall("Unexpected Device.%s device=%d -> %08lX", method, number_, hex(E_NOTIMPL));
        return E_NOTIMPL;
    }

    int number_;
    LONG refs_ = 1;
    volatile bool acquired_ = false;
    volatile bool exclusive_ = false;
    HANDLE volatile hold_ = INVALID_HANDLE_VALUE;  // the held file: this process holds the device
};

class StandinDirectInput : public IDirectInput8W {
public:
    STDMETHOD(QueryInterface)(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirectInput8W)) {
            *out = this;
            AddRef();
            logCall("DirectInput.QueryInterface -> 00000000");
            return S_OK;
        }
        *out = nullptr;
        logCall("DirectInput.QueryInterface -> %08lX", hex(E_NOINTERFACE));
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return InterlockedIncrement(&refs_); }
    STDMETHOD_(ULONG, Release)() override {
        LONG left = InterlockedDecrement(&refs_);
        logCall("DirectInput.Release refs=%ld", left);
        return static_cast<ULONG>(left);
    }

    STDMETHOD(EnumDevices)(DWORD type, LPDIENUMDEVICESCALLBACKW callback, LPVOID context, DWORD flags) override {
        logCall("EnumDevices dwDevType=%lu context=%s dwFlags=%lu", type, context ? "set" : "null", flags);
        if (scenario.enumResult < 0 || !callback) {
            HRESULT r = callback ? scenario.enumResult : DIERR_INVALIDPARAM;
            logCall("EnumDevices.end -> %08lX", hex(r));
            return r;
        }
        for (size_t i = 0; i < scenario.controllers.size(); ++i) {
            DIDEVICEINSTANCEW instance;
            std::memset(&instance, 0, sizeof instance);
            instance.dwSize = sizeof instance;
            instance.guidInstance = instanceGuid(i);
            instance.guidProduct = productGuid(scenario.controllers[i].product);
            instance.dwDevType = DI8DEVTYPE_DRIVING | (DI8DEVTYPEDRIVING_DUALPEDALS << 8) | DIDEVTYPE_HID;
            _snwprintf(instance.tszInstanceName, MAX_PATH, L"Stand-in controller %u", static_cast<unsigned>(i + 1));
            _snwprintf(instance.tszProductName, MAX_PATH, L"Stand-in product %08lX", scenario.controllers[i].product);
            BOOL more = callback(&instance, context);
            logCall("EnumDevices.callback device=%u product=%08lX returned=%d", static_cast<unsigned>(i + 1),
                    scenario.controllers[i].product, more);
            if (more == DIENUM_STOP) break;
        }
        logCall("EnumDevices.end -> %08lX", hex(scenario.enumResult));
        return scenario.enumResult;
    }
    STDMETHOD(CreateDevice)(REFGUID guid, LPDIRECTINPUTDEVICE8W* device, LPUNKNOWN outer) override {
        int number = controllerIndexOf(guid);
        HRESULT r = number ? scenario.controllers[number - 1].createResult : DIERR_DEVICENOTREG;
        if (device) *device = r >= 0 ? new StandinDevice(number) : nullptr;
        if (!device && r >= 0) r = E_POINTER;
        logCall("CreateDevice device=%d outer=%s -> %08lX", number, outer ? "set" : "null", hex(r));
        return r;
    }

    STDMETHOD(GetDeviceStatus)(REFGUID) override { return unexpected("GetDeviceStatus"); }
    STDMETHOD(RunControlPanel)(HWND, DWORD) override { return unexpected("RunControlPanel"); }
    STDMETHOD(Initialize)(HINSTANCE, DWORD) override { return unexpected("Initialize"); }
    STDMETHOD(FindDevice)(REFGUID, LPCWSTR, LPGUID) override { return unexpected("FindDevice"); }
    STDMETHOD(EnumDevicesBySemantics)(LPCWSTR, LPDIACTIONFORMATW, LPDIENUMDEVICESBYSEMANTICSCBW, LPVOID, DWORD) override {
        return unexpected("EnumDevicesBySemantics");
    }
    STDMETHOD(ConfigureDevices)(LPDICONFIGUREDEVICESCALLBACK, LPDICONFIGUREDEVICESPARAMSW, DWORD, LPVOID) override {
        return unexpected("ConfigureDevices");
    }

private:
    HRESULT unexpected(const char* method) {
        logCall("Unexpected DirectInput.%s -> %08lX", method, hex(E_NOTIMPL));
        return E_NOTIMPL;
    }
    LONG refs_ = 1;
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI DirectInput8Create(HINSTANCE instance, DWORD version, REFIID riid,
                                                                    LPVOID* out, LPUNKNOWN outer) {
    EnterCriticalSection(&logLock);
    readScenario();
    LeaveCriticalSection(&logLock);
    HRESULT r = scenario.createResult;
    if (r >= 0 && !IsEqualIID(riid, IID_IDirectInput8W)) r = DIERR_NOINTERFACE;
    if (r >= 0 && !out) r = E_POINTER;
    if (out) *out = r >= 0 ? static_cast<IDirectInput8W*>(new StandinDirectInput) : nullptr;
    logCall("DirectInput8Create hinst=%s dwVersion=%04lX riid=%s outer=%s -> %08lX",
            instance == GetModuleHandleW(nullptr) ? "exe" : "other", version,
            IsEqualIID(riid, IID_IDirectInput8W) ? "IDirectInput8W" : "other", outer ? "set" : "null", hex(r));
    return r;
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        thisModule = module;
        QueryPerformanceFrequency(&counterFrequency);
        QueryPerformanceCounter(&loadTime);
        InitializeCriticalSection(&logLock);
        std::wstring path = besideThisDll(L"dinput8-standin.log");
        logFile = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        logCall("Loaded");
    }
    return TRUE;
}

// The test world: the stand-in layer's test-only interface. A test creates
// one TestWorld, scripts controllers and failures, starts the program's entry
// on a main thread of its own, steps the update thread through Sleep, and
// observes every window, message box, thread and DirectInput call.
//
// While a TestWorld exists:
// - Sleep, and a timed wait on an event, park their caller until the test
//   releases them (nothing depends on wall-clock time);
// - message boxes are recorded and dismissed at once, unless held;
// - the status box shows nothing on the terminal.
// Destroying it ends the simulated process: every thread it started ends at
// its next blocking call, and the layer returns to its fresh state.
#pragma once

#include "core/platformHooks.h"
#include "core/records.h"
#include "win32-standin/platform.h"

#include <functional>
#include <string>
#include <vector>

namespace standin {

// Each call of a scripted method takes the next result; after the last one,
// the last repeats. An empty script gives what a real device would answer.
typedef std::vector<HRESULT> ResultScript;

// One call of an opened scripted controller, as a generated answer sees it.
struct ControllerCall {
    const char* method;         // "SetDataFormat", "SetCooperativeLevel", "Acquire", "Poll", "GetDeviceState", "Escape"
    LONG xAxis = 0;             // GetDeviceState: the X axis that a successful read reports; the answer may set it
    DWORD command = 0;          // Escape: the command and its input buffer
    const void* in = nullptr;
    DWORD inSize = 0;
};

// Answers for runs too long or too varied to script. Called on the thread
// that made the call, one call at a time for each device; a test that reads
// what the answer saw does so after a step of the world (a Sleep entered).
typedef std::function<HRESULT(ControllerCall& call)> ControllerAnswer;

struct ScriptedController {
    DWORD productWord = 0xC29B046D;
    std::wstring name = L"Scripted controller";
    bool createDeviceFails = false;
    ResultScript setDataFormat;
    ResultScript setCooperativeLevel;
    ResultScript poll;
    ResultScript acquire;
    ResultScript getDeviceState;
    ResultScript escape;
    // The X axis that successive successful state reads report (the last repeats).
    std::vector<LONG> xAxis = {0};
    // When set, it answers every scripted method in place of the scripts
    // and xAxis. Unacquire always answers as a real device does.
    ControllerAnswer answer;
};

struct InjectedFailures {
    bool registerClass = false;
    std::wstring createWindowOfClass;  // CreateWindowExW of this class returns null
    HRESULT directInput8Create = S_OK;
    HRESULT enumDevices = S_OK;
    int wsaStartup = 0;  // non-zero: WSAStartup returns this error
    int socket = 0;      // non-zero: socket() fails with this error
    int receive = 0;     // non-zero: the next receives (recvfrom) fail with this error ...
    int receiveCount = 0;  // ... this many of them
};

// A window as the test sees it: its attributes, and the texts it was given.
struct WindowRecord : WindowAttributes {
    std::vector<std::wstring> textsSet;  // every WM_SETTEXT, in order
};

struct MessageBoxRecord {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT type;
    DWORD thread;
    bool dismissed;
};

typedef int(WINAPI* EntryPoint)(HINSTANCE, HINSTANCE, LPSTR, int);

class TestWorld {
public:
    TestWorld();
    ~TestWorld();
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    // Scripting
    int attach(const ScriptedController& controller);  // returns its index
    InjectedFailures& failures();
    void holdMessageBoxes(bool hold);
    // By default the simulated process ends when the entry returns, as a real
    // one does; kept alive, the workers go on and can be observed ending.
    void keepThreadsAfterExit(bool keep);
    // The Sleep of the program's threads takes the time asked, as outside
    // tests, instead of parking; sleeps are still counted. For measuring the
    // program at its real pace.
    void sleepForReal(bool real);
    // Named file mappings are the files dev/shm/<name> under this folder
    // (by default "/", the machine's own), so a test never touches /dev/shm.
    void setFileMappingRoot(const std::string& folder);

    // Bounding the record, for runs of hours: by default everything is kept.
    // Off, DirectInput calls and Sleep durations are no longer recorded (the
    // counts of sleeps and receives go on).
    void recordCalls(bool record);
    // Each window's textsSet keeps only its last `count` texts; its text is always kept.
    void keepLastTexts(size_t count);

    // Running the program. GetCommandLineW answers `commandLine` (by
    // default "tachglow", no options); set it before start.
    void setCommandLine(const std::wstring& commandLine);
    void start(EntryPoint entry, int showCommand = SW_SHOWDEFAULT);
    bool waitForExit(int& exitCode);
    bool exited();
    HINSTANCE instance();

    // Stepping: the number of Sleep calls entered so far, and the release of
    // the oldest parked one. Once the simulated process ends no thread sleeps
    // again, so a wait for a sleep then fails at once. A timed wait on an
    // event counts as a Sleep of its time-out: released, it times out, and
    // the clock moves on; its event ends it early without a release, and the
    // clock stays.
    size_t sleepsEntered();
    bool waitForSleeps(size_t count);
    void releaseSleep();
    // Releases parked sleeps one by one until the count-th Sleep has been entered.
    bool runUntilSleep(size_t count);
    std::vector<DWORD> sleepDurations();

    // Observing
    std::vector<WindowClassRecord> windowClasses();
    std::vector<WindowRecord> windows();
    WindowRecord window(HWND handle);
    bool waitForWindows(size_t count);  // windows created so far
    std::vector<MessageBoxRecord> messageBoxes();
    bool waitForMessageBoxes(size_t count);
    void dismissMessageBox(size_t index);
    std::vector<ThreadRecord> threads();
    // Threads created while held wait before their body runs, until released.
    void holdNewThreads(bool hold);
    bool waitForThreads(size_t count);
    bool waitForThreadEnd(size_t index);
    std::vector<DirectInputCall> directInputCalls();
    // recv calls made so far: a receiver that has handled n datagrams and
    // waits for the next has made n + 1.
    bool waitForReceives(size_t count);
    size_t receives();
    // Messages sent from one thread to another's window and not yet handled.
    bool waitForSentMessages(size_t count);
    size_t liveDevices();  // device objects created and not yet released

    // Acting as the user
    void closeWindow(HWND window);                      // as the close button does
    void resizeWindow(HWND window, int width, int height);

    // Generous bound on every wait, so a broken program fails a test instead of hanging it.
    static constexpr int waitLimitMs = 10000;
};

}  // namespace standin

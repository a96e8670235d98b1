// Fixtures shared by the cases, written against the Win32 names only: a
// window class whose procedure records what it hears, a main window built as
// the program builds its own, and worker threads.
#pragma once

#include "harness.h"
#include "platform.h"
#include "app/mainWindow.h"

#include <functional>
#include <string>
#include <vector>

namespace conformance {

// Private messages of the cases.
const UINT askMessage = WM_USER + 1;   // answered with askAnswer
const UINT wakeMessage = WM_USER + 2;  // posted to end a wait in GetMessageW
const LRESULT askAnswer = 0x1234;

// The windows are made with the program's own figures (app/mainWindow.h).

// One message as the recording procedure heard it.
struct Heard {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
    bool insideCreate;      // while CreateWindowExW of the main window had not returned
    bool insideGetMessage;  // while the case was in GetMessageW
    bool childAlive;        // IsWindow(the child) at that moment
    const void* createParameter;
    std::wstring createName;
};

// What the recording procedure does besides recording.
struct Script {
    enum Child { NoChild, StatusBox, RecordingChild } child = NoChild;  // made in WM_CREATE
    LRESULT createAnswer = 0;  // WM_CREATE's answer: -1 fails the creation
    bool quitOnDestroy = false;  // PostQuitMessage(0) on WM_DESTROY, as the program does
};

// The process-wide record of the recording procedure; cases reset it.
struct Record {
    Script script;
    std::vector<Heard> heard;
    HWND child = nullptr;
    bool insideCreate = false;
    bool insideGetMessage = false;
    void reset(const Script& with);
    // The messages of one kind, in order.
    std::vector<Heard> of(UINT message) const;
};
Record& record();

// A top-level window of class "TACHGLOW": WS_EX_CLIENTEDGE, "Tachglow",
// WS_OVERLAPPEDWINDOW, at the system's position, 600 x 272, as the program
// creates its main window, the recording procedure answering. Destroyed at
// the end of its scope if still alive.
class MainWindow {
public:
    explicit MainWindow(const Script& script = Script(), void* parameter = nullptr);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    HWND handle;
    HWND child() const { return record().child; }
};

// Takes messages with GetMessageW, dispatching them, until one of `until`
// comes (returned, not dispatched; 0 for none) or GetMessageW returns 0 or
// -1. Returns GetMessageW's last result.
BOOL takeMessagesUntil(UINT until, MSG& last);

// A thread made with CreateThread that runs `body`; its end is waited for
// (up to 10 s) when it goes out of scope, or with finish(). A thread that
// does not end is reported at `where`, the line of the case that made it.
class Worker {
public:
    Worker(std::function<void()> body, Location where);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    bool finish();  // true when the thread ended in time
    DWORD id = 0;

private:
    std::function<void()> body;
    Location where;
    HANDLE thread;
    static DWORD WINAPI run(LPVOID self);
};

}  // namespace conformance

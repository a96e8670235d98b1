/*
 * Gives the cases a window procedure that writes what it hears into one process-wide Record and
 * then acts as the record's Script says. MainWindow registers the classes, resets the record with
 * its script and creates the window, marking the record as insideCreate until CreateWindowExW
 * returns. takeMessagesUntil marks the wait in GetMessageW the same way, so each Heard entry tells
 * when it arrived. Worker runs a body on a CreateThread thread and waits up to 10 s for it to end.
 */
#include "fixtures.h"

#include "harness.h"

namespace conformance {

namespace {

// The child class uses the same recording procedure, so the child's own messages are recorded as
// well.
const wchar_t* const childClass = L"ConformanceChild";

// Records first, then answers, so the parent's WM_CREATE is in the record before the messages of
// the child it makes.
LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Record& r = record();
    switch (message) {
    case WM_NCCREATE:
    case WM_CREATE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case askMessage:
    case wakeMessage: {
        // childAlive is taken at this moment; the create fields stay empty except for the two
        // create messages.
        Heard heard = {window, message, wParam, lParam, GetCurrentThreadId(), r.insideCreate,
                       r.insideGetMessage, r.child != nullptr && IsWindow(r.child) != FALSE, nullptr, L""};
        if (message == WM_NCCREATE || message == WM_CREATE) {
            // Only for WM_NCCREATE and WM_CREATE does lParam point to a CREATESTRUCTW; a null name
            // is recorded as "".
            const CREATESTRUCTW* creation = (const CREATESTRUCTW*)lParam;
            heard.createParameter = creation->lpCreateParams;
            heard.createName = creation->lpszName ? creation->lpszName : L"";
        }
        r.heard.push_back(heard);
        break;
    }
    default:
        break;
    }

    switch (message) {
    case WM_CREATE: {
        const CREATESTRUCTW* creation = (const CREATESTRUCTW*)lParam;
        // A window with a parent makes no child, so the recording child, sharing this procedure,
        // does not create another.
        if (creation->hwndParent)
            return 0;
        // As the program does: its child is made while the parent handles WM_CREATE.
        if (r.script.child == Script::StatusBox) {
            r.child = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", STATUS_BOX_STYLE, 0, 0, STATUS_BOX_WIDTH,
                                      STATUS_BOX_HEIGHT, window, (HMENU)(INT_PTR)STATUS_BOX_ID,
                                      GetModuleHandleW(nullptr), nullptr);
        } else if (r.script.child == Script::RecordingChild) {
            r.child = CreateWindowExW(0, childClass, L"child", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, window,
                                      (HMENU)(INT_PTR)7, GetModuleHandleW(nullptr), nullptr);
        }
        // A script with createAnswer -1 makes the main window's CreateWindowExW fail.
        return r.script.createAnswer;
    }
    case WM_DESTROY:
        // Only a top-level window posts the quit, so a child's WM_DESTROY does not end the case's
        // loop.
        if (r.script.quitOnDestroy && GetParent(window) == nullptr)
            PostQuitMessage(0);
        return 0;
    case askMessage:
        return askAnswer;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Registered by the first window of the run; the classes then stay, and each
// later registration finds its class there already.
void registerClasses()
{
    const wchar_t* names[] = {MAIN_WINDOW_CLASS, childClass};
    for (const wchar_t* name : names) {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = recordingProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = (HBRUSH)(INT_PTR)(COLOR_WINDOW + 1);
        windowClass.lpszClassName = name;
        windowClass.hIconSm = LoadIconW(nullptr, IDI_APPLICATION);
        // Every call after the first finds ERROR_CLASS_ALREADY_EXISTS; only another error is
        // reported.
        if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            check(false, HERE, "class %s not registered, error %lu", narrow(name).c_str(),
                  (unsigned long)GetLastError());
    }
}

}  // namespace

// Cleared for each window, so a case sees only the messages of its own window.
void Record::reset(const Script& with)
{
    script = with;
    heard.clear();
    child = nullptr;
    insideCreate = false;
    insideGetMessage = false;
}

std::vector<Heard> Record::of(UINT message) const
{
    std::vector<Heard> found;
    for (const Heard& h : heard) {
        if (h.message == message)
            found.push_back(h);
    }
    return found;
}

Record& record()
{
    static Record r;
    return r;
}

MainWindow::MainWindow(const Script& script, void* parameter)
{
    registerClasses();
    // Reset comes first because it clears insideCreate, which is then set for the whole creation.
    record().reset(script);
    record().insideCreate = true;
    handle = CreateWindowExW(WS_EX_CLIENTEDGE, MAIN_WINDOW_CLASS, L"Tachglow", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT, nullptr, nullptr, GetModuleHandleW(nullptr),
                             parameter);
    // handle is null when creation failed.
    record().insideCreate = false;
}

MainWindow::~MainWindow()
{
    // The case may have destroyed the window itself already.
    if (handle && IsWindow(handle))
        DestroyWindow(handle);
}

BOOL takeMessagesUntil(UINT until, MSG& last)
{
    for (;;) {
        // Messages that other threads send are handled inside GetMessageW, so they are recorded
        // with insideGetMessage true.
        record().insideGetMessage = true;
        BOOL result = GetMessageW(&last, nullptr, 0, 0);
        record().insideGetMessage = false;
        // 0 means WM_QUIT and -1 an error; a message of kind `until` is returned undispatched.
        if (result <= 0 || (until != 0 && last.message == until))
            return result;
        TranslateMessage(&last);
        DispatchMessageW(&last);
    }
}

Worker::Worker(std::function<void()> body, Location where) : body(std::move(body)), where(where)
{
    // The thread gets this object, so the Worker must outlive it; the destructor waits for that.
    thread = CreateThread(nullptr, 0, run, this, 0, &id);
    check(thread != nullptr, where, "CreateThread failed");
}

Worker::~Worker()
{
    finish();
}

bool Worker::finish()
{
    if (!thread)
        return true;
    // On a timeout the handle is kept, so a later finish() waits again.
    bool ended = WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0;
    check(ended, where, "a worker thread did not end within 10 s");
    if (ended) {
        CloseHandle(thread);
        thread = nullptr;
    }
    return ended;
}

DWORD WINAPI Worker::run(LPVOID self)
{
    ((Worker*)self)->body();
    return 0;
}

}  // namespace conformance

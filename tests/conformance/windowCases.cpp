// Windows as the program relies on them: creation and its WM_CREATE, the
// attributes a window keeps, the EDIT control's text and font, closing and
// destruction, the quit message, and the frame around a 600 x 272 window.
#include "fixtures.h"
#include "harness.h"

#include <string>

using namespace conformance;

namespace {

std::wstring classOf(HWND window)
{
    WCHAR name[64] = L"";
    int length = GetClassNameW(window, name, 64);
    return std::wstring(name, length > 0 ? (size_t)length : 0);
}

std::wstring textOf(HWND window)
{
    WCHAR text[1024] = L"";
    LRESULT length = SendMessageW(window, WM_GETTEXT, 1024, (LPARAM)text);
    return std::wstring(text, length > 0 ? (size_t)length : 0);
}

}  // namespace

// The program makes its status box while the main window handles WM_CREATE,
// so WM_CREATE must come inside CreateWindowExW, after WM_NCCREATE, with the
// creation's own figures, and a child made there must outlive the call.
CONFORMANCE_CASE(windows, createSendsWmCreateInsideTheCall)
{
    int parameter = 0;
    Script script;
    script.child = Script::StatusBox;
    MainWindow main(script, &parameter);
    if (!check(main.handle != nullptr, HERE, "CreateWindowExW failed, error %lu", (unsigned long)GetLastError()))
        return;

    std::vector<Heard> ncCreate = record().of(WM_NCCREATE), create = record().of(WM_CREATE);
    expectEqual(1, (long long)ncCreate.size(), HERE, "WM_NCCREATE to the main window");
    if (!expectEqual(1, (long long)create.size(), HERE, "WM_CREATE to the main window"))
        return;
    const Heard& heard = create[0];
    check(heard.insideCreate, HERE, "WM_CREATE came after CreateWindowExW returned");
    check(heard.window == main.handle, HERE, "WM_CREATE went to another window than the one returned");
    check(heard.thread == GetCurrentThreadId(), HERE, "WM_CREATE was handled on another thread");
    check(heard.createParameter == &parameter, HERE, "CREATESTRUCTW's lpCreateParams is not the parameter given");
    expectEqual(std::wstring(L"Tachglow"), heard.createName, HERE, "CREATESTRUCTW's lpszName");
    if (!ncCreate.empty())
        check(ncCreate[0].insideCreate, HERE, "WM_NCCREATE came after CreateWindowExW returned");
    bool ordered = false;
    for (const Heard& h : record().heard) {
        if (h.message == WM_NCCREATE || h.message == WM_CREATE) {
            ordered = h.message == WM_NCCREATE;
            break;
        }
    }
    check(ordered, HERE, "WM_CREATE came before WM_NCCREATE");
    check(main.child() != nullptr && IsWindow(main.child()), HERE, "the EDIT made in WM_CREATE does not exist");
}

// -1 from WM_CREATE is how a window refuses to be made: no handle comes back,
// none of what was made on the way stays, and the window is freed without
// WM_DESTROY (a procedure that posts its quit there, as the program's does,
// must not end its loop for a window that never was).
CONFORMANCE_CASE(windows, createFailsWhenWmCreateAnswersMinusOne)
{
    Script script;
    script.child = Script::RecordingChild;
    script.createAnswer = -1;
    MainWindow main(script);
    check(main.handle == nullptr, HERE, "CreateWindowExW returned a window although WM_CREATE answered -1");
    std::vector<Heard> create = record().of(WM_CREATE);
    if (!expectEqual(2, (long long)create.size(), HERE, "WM_CREATE to the window and its child"))
        return;
    HWND refused = create[0].window;
    check(!IsWindow(refused), HERE, "the refused window still exists");
    check(main.child() && !IsWindow(main.child()), HERE, "the child made in the refused WM_CREATE still exists");
    expectEqual(0, (long long)record().of(WM_DESTROY).size(), HERE, "WM_DESTROY to the refused window or its child");
    std::vector<Heard> freed = record().of(WM_NCDESTROY);
    if (expectEqual(2, (long long)freed.size(), HERE, "WM_NCDESTROY to the refused window and its child"))
        check(freed[0].window == main.child() && freed[1].window == refused, HERE,
              "WM_NCDESTROY did not go to the child first, then the refused window");
}

// What GetWindowLongPtrW, GetClassNameW, GetParent and WM_GETTEXT tell of the
// program's two windows right after they are made.
CONFORMANCE_CASE(windows, attributesAsCreated)
{
    Script script;
    script.child = Script::StatusBox;
    MainWindow main(script);
    if (!check(main.handle && main.child(), HERE, "the windows were not made"))
        return;

    struct Expected {
        const char* label;
        HWND window;
        const wchar_t* className;
        const wchar_t* text;
        DWORD style;
        DWORD exStyle;
        HWND parent;
        LONG_PTR id;
    };
    // Windows adds to what a top-level window is given: WS_CLIPSIBLINGS to
    // its style, and WS_EX_WINDOWEDGE to the extended style of a window with
    // a sizing or dialog frame. A child keeps exactly what it was given. The
    // class name comes back as the class was registered: "Edit", whatever
    // the case of the name the creation used.
    const Expected rows[] = {
        {"main window", main.handle, L"TACHGLOW", L"Tachglow", WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS,
         WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE, nullptr, 0},
        {"status box", main.child(), L"Edit", L"", STATUS_BOX_STYLE, WS_EX_CLIENTEDGE, main.handle, STATUS_BOX_ID},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        const Expected& e = rows[i];
        Row row(i, e.label);
        expectEqual(std::wstring(e.className), classOf(e.window), HERE, "GetClassNameW");
        expectEqual(std::wstring(e.text), textOf(e.window), HERE, "WM_GETTEXT");
        expectEqualHex(e.style, (DWORD)GetWindowLongPtrW(e.window, GWL_STYLE), HERE, "GWL_STYLE");
        expectEqualHex(e.exStyle, (DWORD)GetWindowLongPtrW(e.window, GWL_EXSTYLE), HERE, "GWL_EXSTYLE");
        check(GetParent(e.window) == e.parent, HERE, "GetParent is not the parent given");
        check((HWND)GetWindowLongPtrW(e.window, GWLP_HWNDPARENT) == e.parent, HERE,
              "GWLP_HWNDPARENT is not the parent given");
        expectEqualHex((unsigned long long)e.id, (unsigned long long)GetWindowLongPtrW(e.window, GWLP_ID), HERE,
                       "GWLP_ID");
        check((HINSTANCE)GetWindowLongPtrW(e.window, GWLP_HINSTANCE) == GetModuleHandleW(nullptr), HERE,
              "GWLP_HINSTANCE is not the module given");
    }
}

// The status line reaches the screen through WM_SETTEXT to the EDIT, and a
// reader gets it back with WM_GETTEXT, cut to the buffer it offers.
CONFORMANCE_CASE(windows, editKeepsItsTextAndFont)
{
    Script script;
    script.child = Script::StatusBox;
    MainWindow main(script);
    HWND box = main.child();
    if (!check(box != nullptr, HERE, "the EDIT was not made"))
        return;

    const std::wstring statusLine =
        L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 5000";
    struct TextRow {
        std::wstring text;
        WPARAM capacity;     // characters offered to WM_GETTEXT, the null included
        std::wstring comesBack;
    };
    const TextRow rows[] = {
        {statusLine, 1024, statusLine},
        {L"", 1024, L""},
        {statusLine, 11, L"Poll error"},  // cut to the buffer, the null in its last place
        {std::wstring(900, L'x'), 1024, std::wstring(900, L'x')},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        const TextRow& r = rows[i];
        Row row(i, "capacity " + std::to_string((unsigned)r.capacity));
        expectEqual(TRUE, SendMessageW(box, WM_SETTEXT, 0, (LPARAM)r.text.c_str()), HERE, "WM_SETTEXT's answer");
        expectEqual((long long)r.text.size(), SendMessageW(box, WM_GETTEXTLENGTH, 0, 0), HERE, "WM_GETTEXTLENGTH");
        WCHAR buffer[1100];
        for (WCHAR& c : buffer)
            c = L'#';
        LRESULT copied = SendMessageW(box, WM_GETTEXT, r.capacity, (LPARAM)buffer);
        expectEqual((long long)r.comesBack.size(), copied, HERE, "WM_GETTEXT's answer");
        expectEqual(r.comesBack, std::wstring(buffer, copied > 0 ? (size_t)copied : 0), HERE, "WM_GETTEXT's text");
        check(buffer[r.comesBack.size()] == L'\0', HERE, "WM_GETTEXT did not end the text with a null");
        check(buffer[r.capacity] == L'#', HERE, "WM_GETTEXT wrote past the buffer it was offered");
    }

    check(SendMessageW(box, WM_GETFONT, 0, 0) == 0, HERE, "a new EDIT already has a font of its own");
    HFONT font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    check(font != nullptr, HERE, "no DEFAULT_GUI_FONT");
    SendMessageW(box, WM_SETFONT, (WPARAM)font, MAKELPARAM(FALSE, 0));
    check((HFONT)SendMessageW(box, WM_GETFONT, 0, 0) == font, HERE, "WM_GETFONT is not the font set");
}

// The program lets DefWindowProcW answer WM_CLOSE, and counts on that to
// destroy the window: the parent hears WM_DESTROY first, while its child
// still lives, then the child.
CONFORMANCE_CASE(windows, closeDestroysTheParentThenTheChild)
{
    Script script;
    script.child = Script::RecordingChild;
    MainWindow main(script);
    HWND child = main.child();
    if (!check(main.handle && child, HERE, "the windows were not made"))
        return;
    record().heard.clear();

    expectEqual(0, SendMessageW(main.handle, WM_CLOSE, 0, 0), HERE, "WM_CLOSE's answer");
    check(!IsWindow(main.handle), HERE, "DefWindowProcW's WM_CLOSE left the window alive");
    check(!IsWindow(child), HERE, "the child outlived its parent");
    std::vector<Heard> destroy = record().of(WM_DESTROY);
    if (!expectEqual(2, (long long)destroy.size(), HERE, "WM_DESTROY messages"))
        return;
    check(destroy[0].window == main.handle, HERE, "the child heard WM_DESTROY before its parent");
    check(destroy[0].childAlive, HERE, "the child was gone when its parent heard WM_DESTROY");
    check(destroy[1].window == child, HERE, "the second WM_DESTROY was not the child's");
}

// The message loop ends when GetMessageW returns 0 for the quit message, and
// the quit code becomes the exit code: messages posted before it come first.
CONFORMANCE_CASE(windows, quitMessageEndsGetMessageWithItsCode)
{
    struct QuitRow {
        const char* label;
        bool closeAsTheProgram;  // WM_CLOSE posted; WM_DESTROY posts the quit
        int code;
    };
    const QuitRow rows[] = {
        {"the program's close", true, 0},
        {"code 3", false, 3},
        {"E_FAIL", false, (int)0x80004005},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        const QuitRow& r = rows[i];
        Row row(i, r.label);
        Script script;
        script.quitOnDestroy = r.closeAsTheProgram;
        MainWindow main(script);
        if (!check(main.handle != nullptr, HERE, "the window was not made"))
            continue;
        if (r.closeAsTheProgram) {
            PostMessageW(main.handle, WM_CLOSE, 0, 0);
        } else {
            PostMessageW(main.handle, askMessage, 0, 0);
            PostQuitMessage(r.code);
        }

        MSG message = {};
        BOOL result = takeMessagesUntil(0, message);
        if (!r.closeAsTheProgram)
            expectEqual(1, (long long)record().of(askMessage).size(), HERE, "messages posted before the quit taken");
        else
            check(!IsWindow(main.handle), HERE, "the window was not destroyed by its close");
        expectEqual(0, result, HERE, "GetMessageW's result");
        expectEqualHex(WM_QUIT, message.message, HERE, "the message");
        check(message.hwnd == nullptr, HERE, "the quit message names a window");
        expectEqual(r.code, (int)message.wParam, HERE, "the quit code");
    }
}

// The frame that Windows and Wine draw around the main window. The outer size
// is the program's; the client area is what the frame leaves, and that
// depends on the window manager and its metrics, so its figures are shown,
// and only what any frame must give is checked.
CONFORMANCE_CASE(windows, frameAroundTheMainWindow)
{
    Script script;
    script.child = Script::StatusBox;
    MainWindow main(script);
    if (!check(main.handle && main.child(), HERE, "the windows were not made"))
        return;
    RECT outer = {}, client = {}, box = {};
    check(GetWindowRect(main.handle, &outer) != FALSE, HERE, "GetWindowRect failed");
    check(GetClientRect(main.handle, &client) != FALSE, HERE, "GetClientRect failed");
    check(GetWindowRect(main.child(), &box) != FALSE, HERE, "GetWindowRect of the EDIT failed");

    expectEqual(MAIN_WINDOW_WIDTH, outer.right - outer.left, HERE, "outer width");
    expectEqual(MAIN_WINDOW_HEIGHT, outer.bottom - outer.top, HERE, "outer height");
    expectEqual(0, client.left, HERE, "client left");
    expectEqual(0, client.top, HERE, "client top");
    long frameX = (outer.right - outer.left) - client.right;
    long frameY = (outer.bottom - outer.top) - client.bottom;
    // WS_EX_CLIENTEDGE alone takes two pixels on each side, whatever else the frame is.
    check(frameX >= 4 && frameY >= 4 && client.right > 0 && client.bottom > 0, HERE,
          "client area %ld x %ld leaves no frame inside 600 x 272", client.right, client.bottom);
    note("depends on the window manager: client area %ld x %ld (frame %ld wide, %ld high in all)", client.right,
         client.bottom, frameX, frameY);
    knownDifference("Wine and Windows",
                    "Wine draws classic frames here (4 px sizing border, 19 px caption: 588 x 241 with the client "
                    "edge, the same as the stand-in's frame); Windows 10 and later draw wider, padded sizing borders "
                    "and a taller caption, so the client area is smaller there (not seen here)");

    // The status box sits at (0, 0) of the client area: its outer rectangle
    // starts where the client area does. Sizing frames are as wide at the
    // bottom as at the sides, so the client area's top is the frame's height
    // less one side's width.
    expectEqual(STATUS_BOX_WIDTH, box.right - box.left, HERE, "status box width");
    expectEqual(STATUS_BOX_HEIGHT, box.bottom - box.top, HERE, "status box height");
    expectEqual(outer.left + frameX / 2, box.left, HERE, "status box left edge on the screen");
    expectEqual(outer.top + frameY - frameX / 2, box.top, HERE, "status box top edge on the screen");
}

// USER32 and GDI32: window classes, windows, the EDIT control, messages,
// message boxes, wsprintfW and the stock GUI font.
#pragma once

#include "win32-standin/basetypes.h"

// A class's window procedure gets every message sent or dispatched to its windows: the window, the
// message code and two parameters. It returns a result whose meaning depends on the message.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef WORD ATOM;

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

// The fields follow the Windows layout, with cy and cx before y and x, the reverse of
// CreateWindowExW's argument order. A WM_NCCREATE or WM_CREATE handler finds a pointer to this
// struct in lParam.
struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

// Messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
// Codes from WM_USER upward are free for a window class's own messages.
#define WM_USER 0x0400

// Window styles
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
// A top-level window with a title bar, system menu, sizing border, and minimise and maximise
// boxes. WS_CAPTION is WS_BORDER | WS_DLGFRAME, that is 0x00800000 | 0x00400000.
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L

// EDIT control styles
#define ES_LEFT 0x0000L
#define ES_MULTILINE 0x0004L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L

// The int with only the sign bit set. Given as x or width to CreateWindowExW, it leaves the
// position or size to the system.
#define CW_USEDEFAULT ((int)0x80000000)

// ShowWindow
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_SHOWDEFAULT 10

// GetWindowLongPtrW
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)

// SetWindowPos
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004

// Message boxes
#define MB_OK 0x00000000L
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION MB_ICONASTERISK
#define IDOK 1

// Resources of the system
#define MAKEINTRESOURCEW(id) ((LPWSTR)((ULONG_PTR)((WORD)(id))))
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define COLOR_WINDOW 5

// Stock objects
#define DEFAULT_GUI_FONT 17

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
// x, y, width and height may each be CW_USEDEFAULT. parameter reaches the window procedure as
// lpCreateParams in the CREATESTRUCTW.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ShowWindow(HWND window, int showCommand);
BOOL UpdateWindow(HWND window);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
HWND GetParent(HWND window);
int GetClassNameW(HWND window, LPWSTR name, int capacity);

// As on Windows, returns nonzero for an ordinary message, 0 once WM_QUIT arrives, and -1 on
// failure, so a loop that only tests for nonzero never sees the failure case.
BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
// Posts WM_QUIT carrying exitCode in wParam, which makes the next GetMessageW return 0 and ends
// the message loop.
void PostQuitMessage(int exitCode);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// SendMessageW runs the window procedure and returns its result, while PostMessageW only queues
// the message for GetMessageW and DispatchMessageW.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// With DEFAULT_GUI_FONT, the result is handed to controls through WM_SETFONT as a font handle.
HGDIOBJ GetStockObject(int object);

// Formats as Windows' wsprintfW does, into at most 1024 characters with the
// terminating null (answering 1024 when the text fills them). Conversions:
// %s (wide text), %S (narrow text, widened), %c, %d, %i, %u, %x, %X, with
// flags '-' and '0', a width, and 'l' or 'h' (both sizes are 32 bits, as on
// Windows).
int wsprintfW(LPWSTR output, LPCWSTR format, ...);

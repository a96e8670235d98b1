// The tester on real Win32: a message box is found on screen by its caption
// and read through its controls, as a screen reader would, then dismissed
// with its OK button.
#include "tester.h"

#include "harness.h"

#include <cstdio>
#include <vector>

namespace tester {

const wchar_t* const namedMutexName = L"Local\\Tachglow conformance mutex";

void beginRun() {}
void endRun() {}

namespace {

std::wstring className(HWND window)
{
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring textOf(HWND window)
{
    wchar_t text[1024] = L"";
    LRESULT length = SendMessageW(window, WM_GETTEXT, 1024, (LPARAM)text);
    return std::wstring(text, (size_t)length);
}

// A named CALLBACK rather than a lambda: a lambda does not convert to the 32-bit
// build's __stdcall WNDENUMPROC.
BOOL CALLBACK addChild(HWND child, LPARAM list)
{
    ((std::vector<HWND>*)list)->push_back(child);
    return TRUE;
}

std::vector<HWND> childrenOf(HWND parent)
{
    std::vector<HWND> found;
    EnumChildWindows(parent, addChild, (LPARAM)&found);
    return found;
}

// Neither the box's control ids nor their order are the same in Windows and
// Wine, so the box is read by the kinds of its controls: the static that
// holds an icon, the static that holds the text, the buttons.
bool read(HWND box, SeenBox& seen)
{
    seen.text.clear();
    UINT icon = 0;
    int buttons = 0;
    bool okButton = false;
    for (HWND child : childrenOf(box)) {
        std::wstring kind = className(child);
        if (_wcsicmp(kind.c_str(), L"Static") == 0) {
            if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
                HICON shown = (HICON)SendMessageW(child, STM_GETICON, 0, 0);
                icon = shown == LoadIconW(nullptr, IDI_ERROR) ? MB_ICONERROR : otherIcon;
            } else if (seen.text.empty()) {
                seen.text = textOf(child);
            }
        } else if (_wcsicmp(kind.c_str(), L"Button") == 0 && IsWindowVisible(child)) {
            ++buttons;
            okButton = okButton || GetDlgCtrlID(child) == IDOK;
        }
    }
    seen.type = icon | ((buttons == 1 && okButton) ? MB_OK : otherButtons);
    seen.owner = GetWindow(box, GW_OWNER);
    return !seen.text.empty();
}

}  // namespace

SeenBox findMessageBox(const wchar_t* caption)
{
    SeenBox seen;
    conformance::waitUntil([&] {
        HWND box = FindWindowExW(nullptr, nullptr, L"#32770", caption);
        if (!box || !IsWindowVisible(box) || !read(box, seen))
            return false;
        seen.found = true;
        seen.box = box;
        return true;
    });
    return seen;
}

bool dismissMessageBox(const SeenBox& seen)
{
    HWND box = (HWND)seen.box;
    if (!seen.found || !IsWindow(box))
        return false;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(box, IDOK));
    return conformance::waitUntil([&] { return !IsWindow(box); });
}

}  // namespace tester

namespace tester {

namespace {

struct SystemDevice {
    const char* name;
    const GUID* instance;
    const DIDATAFORMAT* format;
    DWORD stateSize;
};

// Exclusive and background together is refused for the keyboard and the
// mouse, so they are opened non-exclusive; their state needs no polling.
const SystemDevice systemDevices[] = {
    {"system keyboard", &GUID_SysKeyboard, &c_dfDIKeyboard, 256},
    {"system mouse", &GUID_SysMouse, &c_dfDIMouse, sizeof(DIMOUSESTATE)},
};

}  // namespace

size_t testDeviceKinds()
{
    return sizeof(systemDevices) / sizeof(systemDevices[0]);
}

bool createTestDevice(IDirectInput8W* directInput, size_t kind, TestDevice& made, std::string& problem)
{
    const SystemDevice& system = systemDevices[kind];
    made = TestDevice();
    made.name = system.name;
    made.format = system.format;
    made.stateSize = system.stateSize;
    made.cooperation = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    made.needsPolling = false;
    HRESULT result = directInput->CreateDevice(*system.instance, &made.device, nullptr);
    if (FAILED(result) || !made.device) {
        char text[96];
        snprintf(text, sizeof(text), "CreateDevice failed for the %s: %08lX", system.name, (unsigned long)result);
        problem = text;
        return false;
    }
    return true;
}

std::string directInputProblem()
{
    HMODULE loaded = GetModuleHandleW(L"dinput8.dll");
    if (!loaded)
        return "dinput8.dll is not loaded";
    wchar_t path[MAX_PATH] = L"";
    wchar_t system[MAX_PATH] = L"";
    GetModuleFileNameW(loaded, path, MAX_PATH);
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring expected = std::wstring(system) + L"\\dinput8.dll";
    if (_wcsicmp(path, expected.c_str()) != 0)
        return "dinput8.dll was loaded from " + conformance::narrow(path) + ", not from " +
               conformance::narrow(expected);
    return std::string();
}

}  // namespace tester

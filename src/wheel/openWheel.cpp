#include "wheel/openWheel.h"

// The wheels known by name: the word --wheel takes for each, and its ids.
struct KnownWheel {
    WheelModel model;
    const WCHAR* name;
    const WCHAR* option;
    DWORD productWords[2];
};

static const KnownWheel KNOWN_WHEELS[] = {
    {WHEEL_G27, L"G27", L"g27", {G27_PRODUCT_WORDS[0], G27_PRODUCT_WORDS[1]}},
    {WHEEL_G29, L"G29", L"g29", {G29_PRODUCT_WORD, G29_PRODUCT_WORD}},
    {WHEEL_G923, L"G923", L"g923", {G923_PRODUCT_WORDS[0], G923_PRODUCT_WORDS[1]}},
};

static bool isWheelProduct(DWORD productWord)
{
    if (process.options.wheel == WHEEL_BY_ID)
        return productWord == process.options.wheelProductWord;
    for (const KnownWheel& wheel : KNOWN_WHEELS) {
        if (wheel.model == process.options.wheel)
            return productWord == wheel.productWords[0] || productWord == wheel.productWords[1];
    }
    return false;
}

// A known wheel other than the one asked for, seen while looking for it.
static const KnownWheel* otherWheelSeen = nullptr;

static void noteOtherKnownWheel(DWORD productWord)
{
    if (otherWheelSeen)
        return;
    for (const KnownWheel& wheel : KNOWN_WHEELS) {
        if (productWord == wheel.productWords[0] || productWord == wheel.productWords[1]) {
            otherWheelSeen = &wheel;
            return;
        }
    }
}

BOOL CALLBACK onDeviceFound(LPCDIDEVICEINSTANCEW instance, LPVOID context)
{
    (void)context;

    // The device object comes first, so a controller whose object cannot be
    // created is passed over whatever its product.
    if (FAILED(process.directInput->CreateDevice(instance->guidInstance, &process.wheelDevice, nullptr)))
        return DIENUM_CONTINUE;

    if (isWheelProduct(instance->guidProduct.Data1)) {
        process.wheelFound = 1;
        return DIENUM_STOP;
    }

    noteOtherKnownWheel(instance->guidProduct.Data1);
    process.wheelDevice->Release();
    process.wheelDevice = nullptr;
    return DIENUM_CONTINUE;
}

static void showDirectInputError(const WCHAR* text)
{
    MessageBoxW(nullptr, text, L"DirectInput error", MB_ICONERROR);
}

// Result codes are written as eight hexadecimal digits in every build
// ("%p" would give sixteen in a 64-bit one).
static void showDirectInputError(const WCHAR* format, ResultCode result)
{
    WCHAR text[256];
    wsprintfW(text, format, (DWORD)result);
    showDirectInputError(text);
}

// What is said when the wheel asked for is not attached. The Windows texts
// are the program's first ones; the Linux build drives the wheel's LEDs
// itself, so it has no Windows driver to speak of.
struct WheelNotFoundText {
    WheelModel model;
    const WCHAR* caption;
    const WCHAR* text;  // for WHEEL_BY_ID, a format taking the vendor and product ids
};

#ifdef _WIN32
static const WheelNotFoundText WHEEL_NOT_FOUND_TEXTS[] = {
    {WHEEL_G27, L"G27 not found", L"G27 wheel not found. Is the device connected and set to native mode?"},
    {WHEEL_G29, L"G29 not found",
     L"G29 wheel not found. Is the device connected? (Its rev lights on Windows also need a wheel driver that takes "
     L"the G27's rev-light command; that is untried.)"},
    {WHEEL_G923, L"G923 not found",
     L"G923 wheel not found. Is the device connected? (Its rev lights on Windows also need a wheel driver that "
     L"takes the G27's rev-light command; that is untried.)"},
    {WHEEL_BY_ID, L"Wheel not found",
     L"No controller %04lx:%04lx found. Is the device connected? (Its rev lights on Windows also need a wheel "
     L"driver that takes the G27's rev-light command; that is untried.)"},
};
#else
static const WheelNotFoundText WHEEL_NOT_FOUND_TEXTS[] = {
    {WHEEL_G27, L"G27 not found", L"G27 wheel not found. Is the device connected and set to native mode?"},
    {WHEEL_G29, L"G29 not found", L"G29 wheel not found. Is the device connected and set to native mode?"},
    {WHEEL_G923, L"G923 not found", L"G923 wheel not found. Is the device connected?"},
    {WHEEL_BY_ID, L"Wheel not found", L"No controller %04lx:%04lx found. Is the device connected?"},
};
#endif

// The line after the text when another known wheel is attached.
static const WCHAR OTHER_WHEEL_PLUGGED_IN[] = L"A %s is plugged in: start Tachglow with --wheel %s.";

// The plain start on Windows keeps its first box; with options, and always
// on Linux, a line names the known wheel that is attached instead.
static void showWheelNotFound()
{
    const WheelNotFoundText* found = &WHEEL_NOT_FOUND_TEXTS[0];
    for (const WheelNotFoundText& entry : WHEEL_NOT_FOUND_TEXTS) {
        if (entry.model == process.options.wheel)
            found = &entry;
    }
    static WCHAR text[512];
    DWORD word = process.options.wheelProductWord;
    int length = wsprintfW(text, found->text, word & 0xFFFF, word >> 16);
#ifdef _WIN32
    bool hinted = process.options.given;
#else
    bool hinted = true;
#endif
    if (hinted && otherWheelSeen) {
        text[length++] = L'\n';
        wsprintfW(text + length, OTHER_WHEEL_PLUGGED_IN, otherWheelSeen->name, otherWheelSeen->option);
    }
    MessageBoxW(nullptr, text, found->caption, MB_ICONERROR);
}

ResultCode openWheel(HWND mainWindow)
{
    ResultCode result = DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION,
                                           IID_IDirectInput8W, (void**)&process.directInput, nullptr);
    if (FAILED(result)) {
        showDirectInputError(L"Cannot initialize DirectInput. Error code %08lX", result);
        return result;
    }

    otherWheelSeen = nullptr;
    result = process.directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, onDeviceFound, nullptr,
                                              DIEDFL_ATTACHEDONLY);
    if (FAILED(result)) {
        showDirectInputError(L"Error when enumerating game devices.");
        return result;
    }

    if (!process.wheelFound) {
        showWheelNotFound();
        return E_FAIL;
    }

    result = process.wheelDevice->SetDataFormat(&c_dfDIJoystick2);
    if (FAILED(result)) {
        showDirectInputError(L"%08lX error setting data format", result);
        return result;
    }

    result = process.wheelDevice->SetCooperativeLevel(mainWindow, DISCL_EXCLUSIVE | DISCL_BACKGROUND);
    if (FAILED(result)) {
        showDirectInputError(L"%08lX error setting cooperative level", result);
        return result;
    }

    process.updateRun.lock = CreateMutexW(nullptr, FALSE, nullptr);
    return 0;
}

#include "wheel/openWheel.h"

static bool isWheelProduct(DWORD productWord)
{
    if (process.options.wheel == WHEEL_G29)
        return productWord == G29_PRODUCT_WORD;
    if (process.options.wheel == WHEEL_G923)
        return productWord == G923_PRODUCT_WORDS[0] || productWord == G923_PRODUCT_WORDS[1];
    if (process.options.wheel == WHEEL_BY_ID)
        return productWord == process.options.wheelProductWord;
    for (DWORD accepted : G27_PRODUCT_WORDS) {
        if (productWord == accepted)
            return true;
    }
    return false;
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

static void showWheelByIdNotFound()
{
    WCHAR text[256];
    DWORD word = process.options.wheelProductWord;
    wsprintfW(text,
              L"No controller %04lx:%04lx found. Is the device connected? (Its rev lights on Windows also need a "
              L"wheel driver that takes the G27's rev-light command; that is untried.)",
              word & 0xFFFF, word >> 16);
    MessageBoxW(nullptr, text, L"Wheel not found", MB_ICONERROR);
}

ResultCode openWheel(HWND mainWindow)
{
    ResultCode result = DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION,
                                           IID_IDirectInput8W, (void**)&process.directInput, nullptr);
    if (FAILED(result)) {
        showDirectInputError(L"Cannot initialize DirectInput. Error code %08lX", result);
        return result;
    }

    result = process.directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, onDeviceFound, nullptr,
                                              DIEDFL_ATTACHEDONLY);
    if (FAILED(result)) {
        showDirectInputError(L"Error when enumerating game devices.");
        return result;
    }

    if (!process.wheelFound) {
        if (process.options.wheel == WHEEL_G923)
            MessageBoxW(nullptr,
                        L"G923 wheel not found. Is the device connected? (Its rev lights on Windows also need a "
                        L"wheel driver that takes the G27's rev-light command; that is untried.)",
                        L"G923 not found", MB_ICONERROR);
        else if (process.options.wheel == WHEEL_BY_ID)
            showWheelByIdNotFound();
        else if (process.options.wheel == WHEEL_G29)
            MessageBoxW(nullptr,
                        L"G29 wheel not found. Is the device connected? (Its rev lights on Windows also need a "
                        L"wheel driver that takes the G27's rev-light command; that is untried.)",
                        L"G29 not found", MB_ICONERROR);
        else
            MessageBoxW(nullptr, L"G27 wheel not found. Is the device connected and set to native mode?",
                        L"G27 not found", MB_ICONERROR);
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

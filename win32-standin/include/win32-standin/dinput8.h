// DINPUT8: the DirectInput 8 object and device interfaces, as far as Tachglow
// uses them, and the predefined joystick data format.
#pragma once

#include "win32-standin/basetypes.h"

#ifndef DIRECTINPUT_VERSION
// Set to 8.0 only when the includer has not defined its own value first.
#define DIRECTINPUT_VERSION 0x0800
#endif

#define DI_OK S_OK
// DI_NOEFFECT has S_FALSE's value 1, so SUCCEEDED treats it as success even though nothing
// changed.
#define DI_NOEFFECT S_FALSE
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_NOTINITIALIZED ((HRESULT)0x80070015)
#define DIERR_NOTACQUIRED ((HRESULT)0x8007000C)
#define DIERR_INPUTLOST ((HRESULT)0x8007001E)
#define DIERR_ACQUIRED ((HRESULT)0x800700AA)
#define DIERR_OTHERAPPHASPRIO E_ACCESSDENIED
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154)
#define DIERR_UNSUPPORTED ((HRESULT)0x80004001)
#define DIERR_NOTEXCLUSIVEACQUIRED ((HRESULT)0x80040205)
#define DIERR_OLDDIRECTINPUTVERSION ((HRESULT)0x8007047E)

#define DI8DEVCLASS_ALL 0
#define DI8DEVCLASS_GAMECTRL 4
#define DIEDFL_ALLDEVICES 0x00000000
#define DIEDFL_ATTACHEDONLY 0x00000001
#define DIENUM_STOP 0
#define DIENUM_CONTINUE 1

#define DISCL_EXCLUSIVE 0x00000001
#define DISCL_NONEXCLUSIVE 0x00000002
#define DISCL_FOREGROUND 0x00000004
#define DISCL_BACKGROUND 0x00000008

#define DIDF_ABSAXIS 0x00000001

struct DIDEVICEINSTANCEW {
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    WCHAR tszInstanceName[260];
    WCHAR tszProductName[260];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};
typedef const DIDEVICEINSTANCEW* LPCDIDEVICEINSTANCEW;
// The callback receives each device's instance and the caller's context. It returns
// DIENUM_CONTINUE to go on or DIENUM_STOP to end the enumeration.
typedef BOOL(CALLBACK* LPDIENUMDEVICESCALLBACKW)(LPCDIDEVICEINSTANCEW instance, LPVOID context);

// One object of a data format: dwOfs is its byte offset in the state buffer, and pguid names its
// kind or is null.
struct DIOBJECTDATAFORMAT {
    const GUID* pguid;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
};

// rgodf points to dwNumObjs entries of dwObjSize bytes each, and dwDataSize is the size of the
// buffer GetDeviceState fills: 272 for c_dfDIJoystick2.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    const DIOBJECTDATAFORMAT* rgodf;
};
typedef const DIDATAFORMAT* LPCDIDATAFORMAT;

struct DIJOYSTATE2 {
    LONG lX;
    LONG lY;
    LONG lZ;
    LONG lRx;
    LONG lRy;
    LONG lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];
    BYTE rgbButtons[128];
    LONG lVX;
    LONG lVY;
    LONG lVZ;
    LONG lVRx;
    LONG lVRy;
    LONG lVRz;
    LONG rglVSlider[2];
    LONG lAX;
    LONG lAY;
    LONG lAZ;
    LONG lARx;
    LONG lARy;
    LONG lARz;
    LONG rglASlider[2];
    LONG lFX;
    LONG lFY;
    LONG lFZ;
    LONG lFRx;
    LONG lFRy;
    LONG lFRz;
    LONG rglFSlider[2];
};
// Axes take 24 bytes, sliders 8, POVs 16 and buttons 128, which makes 176. Three further groups of
// eight LONGs (velocity, acceleration, force) add 96. The assert proves the total is 272 with no
// padding, so the layout matches what the data format describes.
static_assert(sizeof(DIJOYSTATE2) == 272, "DIJOYSTATE2 is 272 bytes");

// Carries a device-specific command: dwCommand selects it, and the input and output buffers go to
// the device with their sizes in bytes.
struct DIEFFESCAPE {
    DWORD dwSize;
    DWORD dwCommand;
    LPVOID lpvInBuffer;
    DWORD cbInBuffer;
    LPVOID lpvOutBuffer;
    DWORD cbOutBuffer;
};
typedef DIEFFESCAPE* LPDIEFFESCAPE;

struct IDirectInputDevice8W : IUnknown {
    virtual HRESULT SetDataFormat(LPCDIDATAFORMAT format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT Poll() = 0;
    virtual HRESULT GetDeviceState(DWORD size, LPVOID state) = 0;
    // The escape reaches the device whether or not it is acquired, and what it means depends on
    // dwCommand.
    virtual HRESULT Escape(LPDIEFFESCAPE escape) = 0;
protected:
    ~IDirectInputDevice8W() = default;
};
typedef IDirectInputDevice8W* LPDIRECTINPUTDEVICE8W;

struct IDirectInput8W : IUnknown {
    virtual HRESULT CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE8W* device, LPUNKNOWN outer) = 0;
    virtual HRESULT EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKW callback, LPVOID context,
                                DWORD flags) = 0;
protected:
    ~IDirectInput8W() = default;
};

extern const IID IID_IDirectInput8W;
// Describes DIJOYSTATE2: 164 objects in 272 bytes.
extern const DIDATAFORMAT c_dfDIJoystick2;

// On success, stores the object for interfaceId in *object. outer is the aggregating IUnknown, if
// any.
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID interfaceId, LPVOID* object,
                           LPUNKNOWN outer);

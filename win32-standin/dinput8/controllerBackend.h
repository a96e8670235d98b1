// What answers DirectInput's calls for the attached controllers. The
// DirectInput objects of the layer check arguments (and record every call
// for a host that asks); a backend only says which controllers are
// attached and how each answers.
// Backends side by side: the test world's scripted controllers, the demo's
// simulated G27 and the Linux program's HID wheels.
#pragma once

#include "win32-standin/platform.h"

#include <memory>
#include <string>
#include <vector>

namespace standin {

struct AttachedController {
    int index;            // the backend's own number for it, shown in the call record
    GUID instance;        // guidInstance
    GUID product;         // guidProduct: Data1 holds product id (high) and vendor id (low)
    std::wstring name;
};

// One opened controller. Calls may come from several threads; the
// DirectInput device object serialises them.
class ControllerDevice {
public:
    virtual ~ControllerDevice() = default;
    virtual HRESULT setDataFormat(const DIDATAFORMAT& format) = 0;
    virtual HRESULT setCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT acquire() = 0;
    virtual HRESULT unacquire() = 0;
    virtual HRESULT poll() = 0;
    // Fills the whole state on success.
    virtual HRESULT readState(DIJOYSTATE2& state) = 0;
    virtual HRESULT escape(DWORD command, const void* in, DWORD inSize, void* out, DWORD outSize) = 0;

    // A device that other processes can reach too names itself here (letters,
    // digits, '.', '_', '-' and ':'), the same for as long as it is the same
    // device: its exclusive acquisition then holds it against them, as
    // DirectInput does, and an escape needs that acquisition. Empty (the
    // scripted and simulated controllers): no such rules, as before.
    virtual std::string exclusiveName() const { return std::string(); }
    // An exclusive Acquire was refused: process `holder` (0 when unknown) holds the device.
    virtual void heldElsewhere(long holder) { (void)holder; }
};

// DirectInput's rules for a device's acquisition, the same for every backend:
// an acquired device answers a further Acquire with S_FALSE and refuses a new
// data format or cooperative level; reading needs it acquired.
class Acquisition {
public:
    bool acquired() const { return acquired_; }
    HRESULT acquire()
    {
        if (acquired_)
            return S_FALSE;
        acquired_ = true;
        return DI_OK;
    }
    HRESULT unacquire()
    {
        if (!acquired_)
            return DI_NOEFFECT;
        acquired_ = false;
        return DI_OK;
    }
    // For an Acquire answered by other means, or a device that went away.
    void set(bool acquired) { acquired_ = acquired; }
    // What SetDataFormat and SetCooperativeLevel answer when nothing else is wrong.
    HRESULT settingAllowed() const { return acquired_ ? DIERR_ACQUIRED : DI_OK; }
    // What Poll and GetDeviceState answer when nothing else is wrong.
    HRESULT readingAllowed() const { return acquired_ ? DI_OK : DIERR_NOTACQUIRED; }

private:
    bool acquired_ = false;
};

class ControllerBackend {
public:
    virtual ~ControllerBackend() = default;
    virtual std::vector<AttachedController> attached() = 0;
    virtual HRESULT open(const AttachedController& controller, std::unique_ptr<ControllerDevice>& device) = 0;
};

// The backend DirectInput uses; null means no controller is attached.
void setControllerBackend(ControllerBackend* backend);

// A product GUID as DirectInput makes it for a USB device.
GUID productGuid(DWORD productWord);

}  // namespace standin

// The DirectInput 8 object and its device objects: they check what they are
// given, record every call with its arguments in the platform's call log,
// and pass the call on to the controller backend.
#include "core/platformState.h"
#include "dinput8/controllerBackend.h"
#include "dinput8/exclusiveHold.h"

#include <atomic>
#include <cstring>
#include <set>

namespace standin {

namespace {

// Null until setControllerBackend; while null, CreateDevice answers DIERR_DEVICENOTREG and
// EnumDevices lists nothing.
ControllerBackend* backend = nullptr;
// Raised in Device's constructor and lowered in its destructor; liveDevices reports it.
std::atomic<int> liveDeviceCount{0};

// Every object handed out and not yet released. The program never releases
// its DirectInput objects (they end with the process), so the end of a
// simulated process frees them here.
struct Tracked {
    virtual ~Tracked() = default;
};
std::mutex trackedLock;
std::set<Tracked*> tracked;

void track(Tracked* object)
{
    std::lock_guard<std::mutex> held(trackedLock);
    tracked.insert(object);
}

// The object leaves the set before it is deleted, so resetDirectInput cannot delete it a second
// time; the delete itself runs outside the lock.
void destroy(Tracked* object)
{
    {
        std::lock_guard<std::mutex> held(trackedLock);
        tracked.erase(object);
    }
    delete object;
}

// The controller is -1 for calls on the DirectInput object itself; every other field keeps its
// default until the caller fills it.
DirectInputCall call(const char* method, int controller)
{
    DirectInputCall record;
    record.method = method;
    record.controller = controller;
    return record;
}

// Appends the record and returns its place, so that a call that calls back
// (EnumDevices) appears before what it caused.
const size_t notLogged = SIZE_MAX;

// Only a host records the calls; without one, nothing is kept.
bool recording()
{
    // Lets Escape skip copying the input buffer when no host keeps the records.
    PlatformHooks* host = hooks();
    if (!host)
        return false;
    std::lock_guard<std::mutex> held(platform().lock);
    return host->recordsDirectInputCalls();
}

// The host is asked under the platform lock whether it records; the record is stamped with the
// calling thread's id before it is appended.
size_t logCall(DirectInputCall record)
{
    PlatformHooks* host = hooks();
    if (!host)
        return notLogged;
    std::lock_guard<std::mutex> held(platform().lock);
    if (!host->recordsDirectInputCalls())
        return notLogged;
    record.thread = currentThread().id;
    return host->recordDirectInputCall(record);
}

// The result is passed through unchanged, so callers can return what this returns.
HRESULT logResult(size_t place, HRESULT result)
{
    PlatformHooks* host = hooks();
    if (!host || place == notLogged)
        return result;
    std::lock_guard<std::mutex> held(platform().lock);
    host->setDirectInputResult(place, result);
    return result;
}

// For calls that cannot call back: the record goes in once, result included.
HRESULT logged(DirectInputCall record, HRESULT result)
{
    record.result = result;
    logCall(record);
    return result;
}

// Starts with one reference, the caller's. Every method except the reference counting holds
// serial_, so the backend device sees one call at a time.
class Device final : public IDirectInputDevice8W, public Tracked {
public:
    Device(int controller, std::unique_ptr<ControllerDevice> device)
        : controller_(controller), device_(std::move(device))
    {
        ++liveDeviceCount;
        track(this);
    }

    ULONG AddRef() override { return ++references_; }

    ULONG Release() override
    {
        ULONG left = --references_;
        // The Release is recorded before the object may be freed.
        logged(call("Release", controller_), S_OK);
        if (left == 0)
            destroy(this);
        return left;
    }

    HRESULT SetDataFormat(LPCDIDATAFORMAT format) override
    {
        DirectInputCall record = call("SetDataFormat", controller_);
        record.pointer = format;
        std::lock_guard<std::mutex> serial(serial_);
        HRESULT result = DIERR_INVALIDPARAM;
        // Only a format of DIJOYSTATE2's size reaches the backend; stateSize_ stays 0 until the
        // backend accepts one, and Acquire and GetDeviceState check that.
        if (format && format->dwSize == sizeof(DIDATAFORMAT) && format->dwObjSize == sizeof(DIOBJECTDATAFORMAT) &&
            format->dwDataSize == sizeof(DIJOYSTATE2)) {
            result = device_->setDataFormat(*format);
            if (SUCCEEDED(result))
                stateSize_ = format->dwDataSize;
        }
        return logged(record, result);
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override
    {
        DirectInputCall record = call("SetCooperativeLevel", controller_);
        record.window = window;
        record.flags = flags;
        std::lock_guard<std::mutex> serial(serial_);
        // Exactly one flag of each pair must be set: DISCL_EXCLUSIVE together with
        // DISCL_NONEXCLUSIVE, or neither of them, makes this false and the call
        // DIERR_INVALIDPARAM.
        bool oneExclusivity = ((flags & DISCL_EXCLUSIVE) != 0) != ((flags & DISCL_NONEXCLUSIVE) != 0);
        bool oneGround = ((flags & DISCL_FOREGROUND) != 0) != ((flags & DISCL_BACKGROUND) != 0);
        HRESULT result = DIERR_INVALIDPARAM;
        if (oneExclusivity && oneGround)
            result = device_->setCooperativeLevel(window, flags);
        if (SUCCEEDED(result))
            exclusive_ = (flags & DISCL_EXCLUSIVE) != 0;
        return logged(record, result);
    }

    // A device without a data format has nothing to deliver, and is not acquired.
    HRESULT Acquire() override
    {
        std::lock_guard<std::mutex> serial(serial_);
        if (stateSize_ == 0)
            return logged(call("Acquire", controller_), DIERR_INVALIDPARAM);
        std::string name = device_->exclusiveName();
        // The hold between processes is tried only for an exclusive level on a device that names
        // itself, and only once: while it is held, a further Acquire goes straight to the device,
        // which answers S_FALSE if already acquired. TAKEN and UNGUARDED both go on to acquire.
        if (exclusive_ && !name.empty() && !hold_.held()) {
            long holder = 0;
            if (hold_.take(name, holder) == ExclusiveHold::BUSY) {
                device_->heldElsewhere(holder);
                return logged(call("Acquire", controller_), DIERR_OTHERAPPHASPRIO);
            }
        }
        return logged(call("Acquire", controller_), device_->acquire());
    }

    // The device lets go of what it shows before another process may take it.
    HRESULT Unacquire() override
    {
        std::lock_guard<std::mutex> serial(serial_);
        // The device unacquires first and then the hold is let go, so no other process can take
        // the device while it still shows this one's state.
        HRESULT result = device_->unacquire();
        hold_.letGo();
        return logged(call("Unacquire", controller_), result);
    }

    HRESULT Poll() override
    {
        std::lock_guard<std::mutex> serial(serial_);
        return logged(call("Poll", controller_), device_->poll());
    }

    HRESULT GetDeviceState(DWORD size, LPVOID state) override
    {
        DirectInputCall record = call("GetDeviceState", controller_);
        record.value = size;
        record.pointer = state;
        std::lock_guard<std::mutex> serial(serial_);
        // The size must equal the accepted format's size, which is sizeof(DIJOYSTATE2).
        if (!state || stateSize_ == 0 || size != stateSize_)
            return logged(record, DIERR_INVALIDPARAM);
        DIJOYSTATE2 current = {};
        HRESULT result = device_->readState(current);
        // The caller's buffer is written only on success, so a failed read leaves it as it was.
        if (SUCCEEDED(result))
            memcpy(state, &current, sizeof(current));
        return logged(record, result);
    }

    HRESULT Escape(LPDIEFFESCAPE escape) override
    {
        DirectInputCall record = call("Escape", controller_);
        std::lock_guard<std::mutex> serial(serial_);
        if (!escape)
            return logged(record, E_POINTER);
        // The fields are captured before the size check, so a refused escape still records what it
        // was given.
        record.escapeSize = escape->dwSize;
        record.value = escape->dwCommand;
        if (escape->lpvInBuffer && escape->cbInBuffer && recording()) {
            const unsigned char* in = (const unsigned char*)escape->lpvInBuffer;
            record.inBuffer.assign(in, in + escape->cbInBuffer);
        }
        record.outBuffer = escape->lpvOutBuffer;
        record.outSize = escape->cbOutBuffer;
        if (escape->dwSize != sizeof(DIEFFESCAPE))
            return logged(record, DIERR_INVALIDPARAM);
        // DirectInput carries out an escape only for the process that holds the device exclusively.
        if (!device_->exclusiveName().empty() && !(exclusive_ && hold_.held()))
            return logged(record, DIERR_NOTEXCLUSIVEACQUIRED);
        return logged(record, device_->escape(escape->dwCommand, escape->lpvInBuffer, escape->cbInBuffer,
                                              escape->lpvOutBuffer, escape->cbOutBuffer));
    }

private:
    // Private: only destroy and resetDirectInput delete a device.
    ~Device() override { --liveDeviceCount; }

    std::atomic<ULONG> references_{1};
    int controller_;
    std::mutex serial_;
    // Let go of after the device, which puts its lights out as it ends.
    ExclusiveHold hold_;
    std::unique_ptr<ControllerDevice> device_;
    // 0 means that no data format has been accepted.
    DWORD stateSize_ = 0;
    bool exclusive_ = false;
};

class DirectInput final : public IDirectInput8W, public Tracked {
public:
    DirectInput() { track(this); }

    ULONG AddRef() override { return ++references_; }

    ULONG Release() override
    {
        ULONG left = --references_;
        logged(call("Release", -1), S_OK);
        if (left == 0)
            destroy(this);
        return left;
    }

    HRESULT CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE8W* device, LPUNKNOWN outer) override
    {
        DirectInputCall record = call("CreateDevice", -1);
        record.pointer = &instance;
        // *device is set to null before every later check, so each failure leaves it null.
        if (!device)
            return logged(record, E_POINTER);
        *device = nullptr;
        if (outer)
            return logged(record, E_NOINTERFACE);
        if (backend) {
            // Only the first attached controller whose instance GUID matches is opened.
            for (const AttachedController& controller : backend->attached()) {
                if (controller.instance != instance)
                    continue;
                record.controller = controller.index;
                std::unique_ptr<ControllerDevice> opened;
                HRESULT result = backend->open(controller, opened);
                if (SUCCEEDED(result) && opened)
                    *device = new Device(controller.index, std::move(opened));
                // An open that succeeded without giving a device is answered with E_FAIL, and a
                // failed open passes its own result on.
                return logged(record, *device ? DI_OK : (FAILED(result) ? result : E_FAIL));
            }
        }
        // Reached with no backend or no matching controller.
        return logged(record, DIERR_DEVICENOTREG);
    }

    HRESULT EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKW callback, LPVOID context, DWORD flags) override
    {
        DirectInputCall record = call("EnumDevices", -1);
        record.value = deviceType;
        record.flags = flags;
        record.pointer = (const void*)callback;
        // The record goes in before the callback runs, so records made from inside the callback
        // follow it; its result is filled in at the end.
        size_t place = logCall(record);
        if (!callback)
            return logResult(place, DIERR_INVALIDPARAM);
        HRESULT injected;
        {
            std::lock_guard<std::mutex> held(platform().lock);
            // A host can make EnumDevices fail with a result of its choosing.
            injected = hooks() ? hooks()->enumDevicesFailure() : S_OK;
        }
        if (FAILED(injected))
            return logResult(place, injected);

        // Every controller here is a game controller.
        if (backend && (deviceType == DI8DEVCLASS_GAMECTRL || deviceType == DI8DEVCLASS_ALL)) {
            for (const AttachedController& controller : backend->attached()) {
                DIDEVICEINSTANCEW instance = {};
                instance.dwSize = sizeof(instance);
                instance.guidInstance = controller.instance;
                instance.guidProduct = controller.product;
                instance.dwDevType = 0x00010214;  // a wheel, as a game controller reports
                // Names are cut to 259 characters so that the terminator fits in the 260-character
                // fields.
                size_t length = controller.name.copy(instance.tszInstanceName, 259);
                instance.tszInstanceName[length] = L'\0';
                length = controller.name.copy(instance.tszProductName, 259);
                instance.tszProductName[length] = L'\0';
                // Any return other than DIENUM_STOP goes on to the next controller.
                if (callback(&instance, context) == DIENUM_STOP)
                    break;
            }
        }
        // DI_OK also when the type matched nothing or no controller is attached.
        return logResult(place, DI_OK);
    }

private:
    ~DirectInput() override = default;
    std::atomic<ULONG> references_{1};
};

}  // namespace

// Devices already created keep the ControllerDevice they own; only later CreateDevice and
// EnumDevices calls use the new backend.
void setControllerBackend(ControllerBackend* newBackend)
{
    backend = newBackend;
}

// Data1 holds the product word; the other fields are fixed.
GUID productGuid(DWORD productWord)
{
    return GUID{productWord, 0x0000, 0x0000, {0x00, 0x00, 'P', 'I', 'D', 'V', 'I', 'D'}};
}

int liveDevices()
{
    return liveDeviceCount;
}

// Every object not yet released is deleted, whatever its reference count. The set is swapped out
// under the lock and the deletes run outside it; a Device's destructor ends its backend device and
// lets go of its hold.
void resetDirectInput()
{
    std::set<Tracked*> remaining;
    {
        std::lock_guard<std::mutex> held(trackedLock);
        remaining.swap(tracked);
    }
    for (Tracked* object : remaining)
        delete object;
}

}  // namespace standin

using namespace standin;

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID interfaceId, LPVOID* object, LPUNKNOWN outer)
{
    DirectInputCall record = call("DirectInput8Create", -1);
    record.instance = instance;
    record.value = version;
    record.pointer = &interfaceId;
    // The checks run in order: null output, injected failure, version, then interface and
    // aggregation. Each one is recorded with its result.
    if (!object)
        return logged(record, E_POINTER);
    *object = nullptr;
    HRESULT injected;
    {
        std::lock_guard<std::mutex> held(platform().lock);
        injected = hooks() ? hooks()->directInput8CreateFailure() : S_OK;
    }
    if (FAILED(injected))
        return logged(record, injected);
    // Only version 0x0800 is accepted.
    if (version != 0x0800)
        return logged(record, DIERR_OLDDIRECTINPUTVERSION);
    if (interfaceId != IID_IDirectInput8W || outer)
        return logged(record, E_NOINTERFACE);
    *object = static_cast<IDirectInput8W*>(new DirectInput());
    return logged(record, DI_OK);
}

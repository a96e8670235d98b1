/*
 * Simulates one wheel for the demo. attached() lists a single controller with a fixed instance
 * GUID, and open() hands out a new device that tracks two flags: whether a format is set and
 * whether the device is acquired. Acquire fails until a format is set. While the device is
 * acquired, it refuses changes to the format or cooperative level. Poll and state reads need the
 * device acquired. A state read returns a zeroed DIJOYSTATE2 whose only non-zero field is the
 * centred X axis. An escape goes through readRevLightEscape and, if that succeeds, on to the
 * display the backend was built with.
 */
#include "dinput8/simulatedWheel.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace standin {

namespace {

class SimulatedWheelDevice final : public ControllerDevice {
public:
    explicit SimulatedWheelDevice(RevLightDisplay* display) : display_(display) {}

    HRESULT setDataFormat(const DIDATAFORMAT&) override
    {
        if (acquired_)
            return DIERR_ACQUIRED;
        formatSet_ = true;
        return DI_OK;
    }

    HRESULT setCooperativeLevel(HWND, DWORD) override { return acquired_ ? DIERR_ACQUIRED : DI_OK; }

    // An acquired device answers every further Acquire with S_FALSE.
    HRESULT acquire() override
    {
        if (!formatSet_)
            return DIERR_INVALIDPARAM;
        if (acquired_)
            return S_FALSE;
        acquired_ = true;
        return DI_OK;
    }

    HRESULT unacquire() override
    {
        if (!acquired_)
            return DI_NOEFFECT;
        acquired_ = false;
        return DI_OK;
    }

    HRESULT poll() override { return acquired_ ? DI_OK : DIERR_NOTACQUIRED; }

    HRESULT readState(DIJOYSTATE2& state) override
    {
        if (!acquired_)
            return DIERR_NOTACQUIRED;
        // Clearing the whole struct first means nothing from the caller's earlier buffer survives,
        // so every button and every other axis reads 0 and only lX is then set.
        state = DIJOYSTATE2{};
        state.lX = SimulatedWheel::CENTRED_X;
        return DI_OK;
    }

    // The rev lights are the driver's business, so they answer whether or
    // not the device is acquired.
    HRESULT escape(DWORD command, const void* in, DWORD inSize, void*, DWORD) override
    {
        RevLightRequest request;
        HRESULT result = readRevLightEscape(command, in, inSize, request);
        if (FAILED(result))
            return result;
        if (display_)
            display_->showRevLights(request);
        return DI_OK;
    }

private:
    RevLightDisplay* display_;
    bool formatSet_ = false;
    bool acquired_ = false;
};

}  // namespace

std::vector<AttachedController> SimulatedWheel::attached()
{
    const GUID instance = {0x5111C27Au, 0x0027, 0x11D1, {0x80, 0x01, 0x53, 0x49, 0x4D, 0x00, 0x00, 0x01}};
    return {AttachedController{0, instance, productGuid(PRODUCT_WORD), L"Simulated G27 Racing Wheel"}};
}

HRESULT SimulatedWheel::open(const AttachedController&, std::unique_ptr<ControllerDevice>& device)
{
    // Each open makes a new device with its own flags, so two opens never share acquisition state.
    // All of them share the backend's display pointer, which may be null.
    device.reset(new SimulatedWheelDevice(display_));
    return DI_OK;
}

}  // namespace standin

/*
 * Provides a controller backend that reports one attached wheel and opens a device object for it.
 * The device passes settings and reads through an Acquisition object. It needs a data format to be
 * set before it can be acquired. It reports a fixed centred X axis and hands parsed rev-light
 * escapes to an optional display.
 */
#include "demo/simulatedWheel.h"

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
        HRESULT result = acquisition_.settingAllowed();
        if (SUCCEEDED(result))
            formatSet_ = true;
        return result;
    }

    HRESULT setCooperativeLevel(HWND, DWORD) override { return acquisition_.settingAllowed(); }

    // An acquired device answers every further Acquire with S_FALSE.
    HRESULT acquire() override
    {
        // Acquire fails until setDataFormat has succeeded, and formatSet_ is set only when the
        // acquisition state allowed that setting.
        if (!formatSet_)
            return DIERR_INVALIDPARAM;
        return acquisition_.acquire();
    }

    HRESULT unacquire() override
    {
        return acquisition_.unacquire();
    }

    HRESULT poll() override { return acquisition_.readingAllowed(); }

    HRESULT readState(DIJOYSTATE2& state) override
    {
        HRESULT result = acquisition_.readingAllowed();
        if (FAILED(result))
            return result;
        // The state is zeroed on every read, so lX is the only value a caller ever sees change
        // from zero.
        state = DIJOYSTATE2{};
        state.lX = SimulatedWheel::CENTRED_X;
        return DI_OK;
    }

    // The rev lights are the driver's business, so they answer whether or
    // not the device is acquired.
    HRESULT escape(DWORD command, const void* in, DWORD inSize, void*, DWORD) override
    {
        RevLightRequest request;
        HRESULT result = linuxprogram::readRevLightEscape(command, in, inSize, request);
        if (FAILED(result))
            return result;
        // With a null display the escape is still parsed and answered with DI_OK, so callers
        // cannot tell the lights went nowhere.
        if (display_)
            display_->showRevLights(request);
        return DI_OK;
    }

private:
    RevLightDisplay* display_;
    bool formatSet_ = false;
    Acquisition acquisition_;
};

}  // namespace

std::vector<AttachedController> SimulatedWheel::attached()
{
    const GUID instance = {0x5111C27Au, 0x0027, 0x11D1, {0x80, 0x01, 0x53, 0x49, 0x4D, 0x00, 0x00, 0x01}};
    return {AttachedController{0, instance, productGuid(PRODUCT_WORD), L"Simulated G27 Racing Wheel"}};
}

HRESULT SimulatedWheel::open(const AttachedController&, std::unique_ptr<ControllerDevice>& device)
{
    // Each open makes a fresh device, with its own acquisition state and no data format, sharing
    // the backend's display pointer.
    device.reset(new SimulatedWheelDevice(display_));
    return DI_OK;
}

}  // namespace standin

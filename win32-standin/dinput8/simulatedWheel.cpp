#include "dinput8/simulatedWheel.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace standin {

namespace {

// The escape record's layout: u32 size, u32 version, then the three speeds.
const DWORD REV_LIGHT_COMMAND = 0;
const DWORD REV_LIGHT_RECORD_SIZE = 20;
const uint32_t REV_LIGHT_RECORD_VERSION = 1;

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
        state = DIJOYSTATE2{};
        state.lX = SimulatedWheel::CENTRED_X;
        return DI_OK;
    }

    // The rev lights are the driver's business, so they answer whether or
    // not the device is acquired.
    HRESULT escape(DWORD command, const void* in, DWORD inSize, void*, DWORD) override
    {
        if (command != REV_LIGHT_COMMAND)
            return DIERR_UNSUPPORTED;
        if (!in || inSize != REV_LIGHT_RECORD_SIZE)
            return DIERR_INVALIDPARAM;
        const unsigned char* bytes = (const unsigned char*)in;
        uint32_t size, version;
        RevLightRequest request;
        memcpy(&size, bytes, 4);
        memcpy(&version, bytes + 4, 4);
        if (size != REV_LIGHT_RECORD_SIZE || version != REV_LIGHT_RECORD_VERSION)
            return DIERR_INVALIDPARAM;
        memcpy(&request.currentRpm, bytes + 8, 4);
        memcpy(&request.firstLightRpm, bytes + 12, 4);
        memcpy(&request.redLineRpm, bytes + 16, 4);
        request.lit = litRevLights(request.currentRpm, request.firstLightRpm, request.redLineRpm);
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

int litRevLights(float rpm, float firstLightRpm, float redLineRpm)
{
    if (!(rpm >= firstLightRpm))
        return 0;
    if (rpm >= redLineRpm)
        return REV_LIGHTS;
    // In double, so that the quarter points of float thresholds come out exact.
    double quarters = 4.0 * ((double)rpm - firstLightRpm) / ((double)redLineRpm - firstLightRpm);
    if (!(quarters >= 0.0))
        return 0;  // a NaN red line
    return 1 + (int)std::floor(std::fmin(quarters, 3.0));
}

std::vector<AttachedController> SimulatedWheel::attached()
{
    const GUID instance = {0x5111C27Au, 0x0027, 0x11D1, {0x80, 0x01, 0x53, 0x49, 0x4D, 0x00, 0x00, 0x01}};
    return {AttachedController{0, instance, productGuid(PRODUCT_WORD), L"Simulated G27 Racing Wheel"}};
}

HRESULT SimulatedWheel::open(const AttachedController&, std::unique_ptr<ControllerDevice>& device)
{
    device.reset(new SimulatedWheelDevice(display_));
    return DI_OK;
}

}  // namespace standin

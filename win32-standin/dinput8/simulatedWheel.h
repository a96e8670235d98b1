// A simulated G27: the controller backend of the demo. It answers DirectInput
// as an attached G27 in native mode does, and hands every rev-light escape to
// a display, which shows the five lights as the demo draws them (the wheel's
// driver has its own curve; this is a plain, documented approximation).
#pragma once

#include "dinput8/controllerBackend.h"

namespace standin {

const int REV_LIGHTS = 5;

// How many of the five lights the demo shows for a speed: none below the
// first-light speed, all five from the red line on, and in between one more
// light at each quarter of the way: 1 + floor(4 * (rpm - first) / (red - first)).
// With 4000 and 7500: 1 from 4000, 2 from 4875, 3 from 5750, 4 from 6625,
// 5 from 7500. A NaN anywhere shows none.
int litRevLights(float rpm, float firstLightRpm, float redLineRpm);

// One escape command 0 as the wheel took it.
struct RevLightRequest {
    float currentRpm;
    float firstLightRpm;
    float redLineRpm;
    int lit;
};

// Called on the thread that sent the escape, with no lock of the layer held.
class RevLightDisplay {
public:
    virtual ~RevLightDisplay() = default;
    virtual void showRevLights(const RevLightRequest& request) = 0;
};

class SimulatedWheel final : public ControllerBackend {
public:
    static constexpr DWORD PRODUCT_WORD = 0xC29B046D;
    // The X axis of a wheel standing straight: the middle of DirectInput's
    // default axis range, 0 to 65535.
    static constexpr LONG CENTRED_X = 32767;

    // The display may be null; the lights then go nowhere.
    explicit SimulatedWheel(RevLightDisplay* display) : display_(display) {}

    std::vector<AttachedController> attached() override;
    HRESULT open(const AttachedController& controller, std::unique_ptr<ControllerDevice>& device) override;

private:
    RevLightDisplay* display_;
};

}  // namespace standin

// A simulated G27: the controller backend of the demo. It answers DirectInput
// as an attached G27 in native mode does, and hands every rev-light escape to
// a display, which shows the five lights as the demo draws them (the wheel's
// driver has its own curve; this is a plain, documented approximation).
#pragma once

#include "dinput8/controllerBackend.h"
#include "linux/revLightEscape.h"
#include "wheel/wheelIds.h"

namespace standin {

using linuxprogram::RevLightRequest;

// Called on the thread that sent the escape, with no lock of the layer held.
class RevLightDisplay {
public:
    virtual ~RevLightDisplay() = default;
    virtual void showRevLights(const RevLightRequest& request) = 0;
};

class SimulatedWheel final : public ControllerBackend {
public:
    static constexpr DWORD PRODUCT_WORD = productWord(G27_PRODUCT_ID);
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

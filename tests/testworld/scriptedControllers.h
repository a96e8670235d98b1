// The test world's controllers: each answers from its script, or as a real
// DirectInput device would where the script is empty.
#pragma once

#include "dinput8/controllerBackend.h"
#include "testworld/testWorld.h"

#include <mutex>

namespace standin {

class ScriptedControllers final : public ControllerBackend {
public:
    int attach(const ScriptedController& controller);
    std::vector<AttachedController> attached() override;
    HRESULT open(const AttachedController& controller, std::unique_ptr<ControllerDevice>& device) override;

private:
    std::mutex lock_;
    std::vector<ScriptedController> controllers_;
};

}  // namespace standin

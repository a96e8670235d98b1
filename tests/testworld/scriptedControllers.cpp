/*
 * Plays the test world's scripted controllers to the layer's DirectInput. attach stores a copy of
 * each ScriptedController under a lock, attached lists the controllers with an instance GUID made
 * from their index, and open builds a ScriptedDevice from one script. Each device answers in one
 * order of preference: the generated answer if one is set, else the method's script, else its
 * Acquisition state. Scripted and unscripted calls share that state, so a successful scripted
 * Acquire lets later unscripted Poll and state reads succeed.
 */
#include "testworld/scriptedControllers.h"

namespace standin {

namespace {

// Takes the next result of a script; the last one repeats.
class Script {
public:
    explicit Script(const ResultScript& results) : results_(results) {}
    bool empty() const { return results_.empty(); }
    // Call only when the script is not empty. With results {E, S_OK}, the first call gives E and
    // moves to position 1, and every later call gives S_OK, since the position stops at the last
    // index.
    HRESULT next()
    {
        HRESULT result = results_[position_];
        if (position_ + 1 < results_.size())
            ++position_;
        return result;
    }

private:
    ResultScript results_;
    size_t position_ = 0;
};

// Holds its own copies of the script's results, so each open of a controller starts at the first
// result and keeps its own positions.
class ScriptedDevice final : public ControllerDevice {
public:
    explicit ScriptedDevice(const ScriptedController& script)
        : setDataFormat_(script.setDataFormat),
          setCooperativeLevel_(script.setCooperativeLevel),
          poll_(script.poll),
          acquire_(script.acquire),
          getDeviceState_(script.getDeviceState),
          escape_(script.escape),
          xAxis_(script.xAxis),
          answer_(script.answer)
    {
    }

    HRESULT setDataFormat(const DIDATAFORMAT&) override
    {
        if (answer_)
            return ask("SetDataFormat");
        if (!setDataFormat_.empty())
            return setDataFormat_.next();
        return acquisition_.settingAllowed();
    }

    HRESULT setCooperativeLevel(HWND, DWORD) override
    {
        if (answer_)
            return ask("SetCooperativeLevel");
        if (!setCooperativeLevel_.empty())
            return setCooperativeLevel_.next();
        return acquisition_.settingAllowed();
    }

    // A real device answers S_FALSE when it is already acquired.
    HRESULT acquire() override
    {
        // With neither an answer nor a script, the acquisition state decides both the result and
        // the change of state.
        if (!answer_ && acquire_.empty())
            return acquisition_.acquire();
        HRESULT result = answer_ ? ask("Acquire") : acquire_.next();
        // A scripted or answered failure leaves the acquisition state as it was.
        if (SUCCEEDED(result))
            acquisition_.set(true);
        return result;
    }

    HRESULT unacquire() override
    {
        return acquisition_.unacquire();
    }

    HRESULT poll() override
    {
        if (answer_)
            return ask("Poll");
        if (!poll_.empty())
            return poll_.next();
        return acquisition_.readingAllowed();
    }

    HRESULT readState(DIJOYSTATE2& state) override
    {
        if (answer_) {
            // xAxis starts at 0, and the answer may change it; the state is cleared and given that
            // axis only when the answer succeeds.
            ControllerCall call{"GetDeviceState"};
            HRESULT result = answer_(call);
            if (SUCCEEDED(result)) {
                state = DIJOYSTATE2{};
                state.lX = call.xAxis;
            }
            return result;
        }
        HRESULT result = getDeviceState_.empty() ? acquisition_.readingAllowed() : getDeviceState_.next();
        if (SUCCEEDED(result)) {
            state = DIJOYSTATE2{};
            // Like Script::next, the position stops at the last value: with xAxis {-100, 0}, the
            // reads report -100 and then 0 from then on. Failed reads do not move it.
            state.lX = xAxis_.empty() ? 0 : xAxis_[xPosition_];
            if (xPosition_ + 1 < xAxis_.size())
                ++xPosition_;
        }
        return result;
    }

    HRESULT escape(DWORD command, const void* in, DWORD inSize, void*, DWORD) override
    {
        if (answer_) {
            ControllerCall call{"Escape"};
            call.command = command;
            call.in = in;
            call.inSize = inSize;
            return answer_(call);
        }
        // Unscripted, Escape succeeds whatever the acquisition state.
        return escape_.empty() ? DI_OK : escape_.next();
    }

private:
    HRESULT ask(const char* method)
    {
        ControllerCall call{method};
        return answer_(call);
    }

    Script setDataFormat_, setCooperativeLevel_, poll_, acquire_, getDeviceState_, escape_;
    std::vector<LONG> xAxis_;
    size_t xPosition_ = 0;
    ControllerAnswer answer_;
    Acquisition acquisition_;
};

}  // namespace

int ScriptedControllers::attach(const ScriptedController& controller)
{
    std::lock_guard<std::mutex> held(lock_);
    controllers_.push_back(controller);
    // Indexes follow the order of attaching and are never reused, because nothing is ever removed.
    return (int)controllers_.size() - 1;
}

std::vector<AttachedController> ScriptedControllers::attached()
{
    std::lock_guard<std::mutex> held(lock_);
    std::vector<AttachedController> list;
    for (size_t i = 0; i < controllers_.size(); ++i) {
        // Data1 grows with the index, so each attached controller gets its own instance GUID.
        GUID instance = {0x5EED0000u + (uint32_t)i, 0x7A, 0x11D1, {0x80, 0x01, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
        list.push_back(AttachedController{(int)i, instance, productGuid(controllers_[i].productWord),
                                          controllers_[i].name});
    }
    return list;
}

HRESULT ScriptedControllers::open(const AttachedController& controller, std::unique_ptr<ControllerDevice>& device)
{
    std::lock_guard<std::mutex> held(lock_);
    // at throws for an index that was never attached.
    const ScriptedController& script = controllers_.at(controller.index);
    // A refused creation leaves device untouched.
    if (script.createDeviceFails)
        return DIERR_DEVICENOTREG;
    device.reset(new ScriptedDevice(script));
    return DI_OK;
}

}  // namespace standin

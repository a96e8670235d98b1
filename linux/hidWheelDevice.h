// One opened wheel on Linux: its evdev node read for the X axis, its rev
// lights, and the same wheel taken up again after an unplug.
#pragma once

#include "dinput8/controllerBackend.h"
#include "linux/deviceCalls.h"
#include "linux/hidWheelDiscovery.h"
#include "linux/wheelLeds.h"

#include <cstdio>
#include <string>

namespace linuxprogram {

// How long after a wheel is taken its LEDs may still be on their way: the
// kernel registers them a moment after the input node.
const int LED_WAIT_MILLISECONDS = 1000;

// It follows the wheel it was opened on: when that is unplugged (a read of
// its evdev node fails with ENODEV or ends, or its LED files go away), it
// answers "Input lost" and, at most every rescan interval, looks for the same
// wheel (sameWheel: its USB port path, else its serial), which the kernel
// gives a new HID name when it comes back; never another wheel.
class HidWheelDevice final : public standin::ControllerDevice {
public:
    HidWheelDevice(std::string root, FILE* diagnostics, int rescanMilliseconds, DeviceCalls calls);
    // The device ends with the process: its lights go out with it.
    ~HidWheelDevice() override;

    // Takes the controller: its LEDs, and its evdev node when it may be read
    // (without it the X axis stays 0 while the node is tried again at the
    // rescan pace, told once after the LEDs' grace). False when it is gone.
    bool take(const FoundController& found);

    HRESULT setDataFormat(const DIDATAFORMAT&) override;
    // Nothing is grabbed: the simulator must still read the wheel.
    HRESULT setCooperativeLevel(HWND, DWORD) override;
    HRESULT acquire() override;
    HRESULT unacquire() override;
    HRESULT poll() override;
    // Right after a Poll the node has just been read; otherwise it is read now.
    HRESULT readState(DIJOYSTATE2& state) override;
    HRESULT escape(DWORD command, const void* in, DWORD inSize, void* out, DWORD outSize) override;
    // Its ids and USB port (else its serial, else its HID name), which a
    // replug keeps.
    std::string exclusiveName() const override;
    // Told once, until the wheel is this program's again.
    void heldElsewhere(long holder) override;

private:
    void lose();
    bool dueToLook();
    bool takeUpAgain();
    void retryNode();
    void readEvents();
    void readAxisAfresh();
    void stillThere();
    void tellNoLeds();

    std::string root_;
    FILE* diagnostics_;
    int rescanMilliseconds_;
    DeviceCalls calls_;
    FoundController found_;
    bool present_ = false;
    int eventFd_ = -1;  // -1 while the node may not be read
    standin::Acquisition acquisition_;
    bool freshState_ = false;
    bool droppingEvents_ = false;
    int rawX_ = 0;
    int xMinimum_ = 0;
    int xMaximum_ = 0;
    WheelLeds leds_;
    long long takenAt_ = 0;
    long long lastLook_ = 0;
    long long lastNodeTry_ = 0;
    bool toldNodePermission_ = false;
    bool toldNoLeds_ = false;
    bool toldHeldElsewhere_ = false;
};

}  // namespace linuxprogram

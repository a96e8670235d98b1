#include "linux/hidWheelDevice.h"

#include "linux/evdevAxis.h"
#include "linux/revLightEscape.h"
#include "linux/sysfsFiles.h"
#include "wheel/wheelIds.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

namespace linuxprogram {

namespace {

bool knownLedWheel(const FoundController& found)
{
    for (unsigned product : FIVE_LED_PRODUCT_IDS) {
        if (found.vendor == WHEEL_VENDOR_ID && found.product == product)
            return true;
    }
    return false;
}

}  // namespace

HidWheelDevice::HidWheelDevice(std::string root, FILE* diagnostics, int rescanMilliseconds, DeviceCalls calls)
    : root_(std::move(root)), diagnostics_(diagnostics), rescanMilliseconds_(rescanMilliseconds), calls_(calls),
      leds_(diagnostics)
{
}

HidWheelDevice::~HidWheelDevice()
{
    if (!present_)
        return;
    leds_.putOut();
    if (eventFd_ >= 0)
        close(eventFd_);
}

bool HidWheelDevice::take(const FoundController& found)
{
    int fd = ::open(found.eventNode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != EACCES && errno != EPERM)
        return false;  // gone again already
    eventFd_ = fd;
    found_ = found;
    present_ = true;
    rawX_ = xMinimum_ = xMaximum_ = 0;
    droppingEvents_ = false;
    if (eventFd_ >= 0)
        readAxisAfresh();
    leds_.reset();
    leds_.lookFor(found_.hidFolder, found_.hidName);
    takenAt_ = calls_.monotonicMilliseconds();
    lastNodeTry_ = takenAt_;
    freshState_ = false;
    acquisition_.set(false);
    return true;
}

// At every plug-in the kernel makes the node root's alone a moment before
// udev's uaccess ACL lets the session read it: the node is tried again at
// the rescan pace, and only a node still unreadable after the LEDs' grace is
// told about.
void HidWheelDevice::retryNode()
{
    long long now = calls_.monotonicMilliseconds();
    if (now - lastNodeTry_ >= rescanMilliseconds_) {
        lastNodeTry_ = now;
        int fd = ::open(found_.eventNode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            eventFd_ = fd;
            readAxisAfresh();
            return;
        }
    }
    if (now - takenAt_ >= LED_WAIT_MILLISECONDS && !toldNodePermission_) {
        fprintf(diagnostics_,
                "Tachglow: no permission to read %s, the evdev node of %s, so the status line shows X-axis 0; the "
                "rev lights work without it. The udev rule in the README gives the logged-in user's session "
                "(TAG+=\"uaccess\") that node alone.\n",
                found_.eventNode.c_str(), found_.productName.c_str());
        toldNodePermission_ = true;
    }
}

HRESULT HidWheelDevice::setDataFormat(const DIDATAFORMAT&)
{
    return acquisition_.settingAllowed();
}

HRESULT HidWheelDevice::setCooperativeLevel(HWND, DWORD)
{
    return acquisition_.settingAllowed();
}

HRESULT HidWheelDevice::acquire()
{
    if (!present_ && !takeUpAgain())
        return DIERR_INPUTLOST;
    HRESULT result = acquisition_.acquire();
    if (result == DI_OK) {
        toldHeldElsewhere_ = false;
        // Another program may have set the lights while the wheel was not ours.
        leds_.forgetWritten();
    }
    return result;
}

// The lights go out before the wheel is let go of, so that they never put
// out what the program that takes it next has lit.
HRESULT HidWheelDevice::unacquire()
{
    HRESULT result = acquisition_.unacquire();
    if (result == DI_OK && present_)
        leds_.putOut();
    return result;
}

std::string HidWheelDevice::exclusiveName() const
{
    char ids[16];
    snprintf(ids, sizeof(ids), "%04X-%04X-", found_.vendor, found_.product);
    std::string place = !found_.physicalPath.empty() ? found_.physicalPath
                        : !found_.serial.empty()     ? "serial-" + found_.serial
                                                     : found_.hidName;
    std::string name = ids + place;
    for (char& c : name) {
        bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':';
        if (!kept)
            c = '_';
    }
    return name;
}

void HidWheelDevice::heldElsewhere(long holder)
{
    if (toldHeldElsewhere_)
        return;
    toldHeldElsewhere_ = true;
    std::string who = holder > 0 ? "another program (process " + std::to_string(holder) + ")" : "another program";
    fprintf(diagnostics_,
            "Tachglow: %s is in use by %s, which holds it exclusively: Tachglow does not light it and tries "
            "again every cycle, taking it as soon as that program lets go of it. The status line shows "
            "\"Acq error: Access denied\" until then.\n",
            found_.productName.c_str(), who.c_str());
}

HRESULT HidWheelDevice::poll()
{
    if (!present_)
        return DIERR_INPUTLOST;
    HRESULT result = acquisition_.readingAllowed();
    if (FAILED(result))
        return result;
    readEvents();
    if (!present_)
        return DIERR_INPUTLOST;
    freshState_ = true;
    return DI_OK;
}

HRESULT HidWheelDevice::readState(DIJOYSTATE2& state)
{
    if (!present_)
        return DIERR_INPUTLOST;
    HRESULT result = acquisition_.readingAllowed();
    if (FAILED(result))
        return result;
    if (!freshState_)
        readEvents();
    freshState_ = false;
    if (!present_)
        return DIERR_INPUTLOST;
    state = DIJOYSTATE2{};
    state.lX = scaleAxis(rawX_, xMinimum_, xMaximum_);
    return DI_OK;
}

HRESULT HidWheelDevice::escape(DWORD command, const void* in, DWORD inSize, void*, DWORD)
{
    RevLightRequest request;
    HRESULT result = readRevLightEscape(command, in, inSize, request);
    if (FAILED(result))
        return result;
    if (!present_)
        return DIERR_INPUTLOST;
    long long sinceTaken = calls_.monotonicMilliseconds() - takenAt_;
    // Late LEDs are looked for on every escape while they may still come,
    // then at the rescan pace while there are none.
    if (sinceTaken < LED_WAIT_MILLISECONDS || (leds_.count() == 0 && dueToLook()))
        leds_.lookFor(found_.hidFolder, found_.hidName);
    if (leds_.count() == 0) {
        if (sinceTaken >= LED_WAIT_MILLISECONDS)
            tellNoLeds();
        return DIERR_UNSUPPORTED;
    }
    result = leds_.show(litRevLights(request.currentRpm, request.firstLightRpm, request.redLineRpm, leds_.count()));
    if (result == DIERR_INPUTLOST)
        lose();
    return result;
}

void HidWheelDevice::lose()
{
    if (eventFd_ >= 0)
        close(eventFd_);
    eventFd_ = -1;
    present_ = false;
    leds_.reset();  // their files went with the device
    acquisition_.set(false);
    lastLook_ = calls_.monotonicMilliseconds();
}

// At most every rescanMilliseconds, so that an unplugged wheel costs little.
bool HidWheelDevice::dueToLook()
{
    long long now = calls_.monotonicMilliseconds();
    if (now - lastLook_ < rescanMilliseconds_)
        return false;
    lastLook_ = now;
    return true;
}

bool HidWheelDevice::takeUpAgain()
{
    if (!dueToLook())
        return false;
    for (const FoundController& found : findControllers(root_)) {
        if (sameWheel(found_, found) && take(found))
            return true;
    }
    return false;
}

// Takes every waiting event. A read that fails with ENODEV, or a node that
// reports end of file, means the device was unplugged. After SYN_DROPPED (the
// kernel's buffer overran) the events up to the next SYN_REPORT are
// incomplete: they are dropped and the axis is asked afresh.
void HidWheelDevice::readEvents()
{
    if (eventFd_ < 0) {
        stillThere();
        if (!present_)
            return;
        retryNode();
        if (eventFd_ < 0)
            return;
    }
    input_event events[64];
    for (;;) {
        ssize_t got = calls_.read(eventFd_, events, sizeof(events));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;
        if (got <= 0) {
            lose();
            return;
        }
        for (size_t i = 0; i < (size_t)got / sizeof(input_event); ++i) {
            const input_event& event = events[i];
            if (event.type == EV_SYN && event.code == SYN_DROPPED) {
                droppingEvents_ = true;
            } else if (droppingEvents_) {
                if (event.type == EV_SYN && event.code == SYN_REPORT) {
                    droppingEvents_ = false;
                    readAxisAfresh();
                }
            } else if (event.type == EV_ABS && event.code == ABS_X) {
                rawX_ = event.value;
            }
        }
    }
}

void HidWheelDevice::readAxisAfresh()
{
    AxisInfo axis = {};
    if (!readXAxisInfo(calls_, eventFd_, axis))
        return;
    xMinimum_ = axis.minimum;
    xMaximum_ = axis.maximum;
    rawX_ = axis.value;
}

// Without its node, an unplug shows as the HID device's folder going away.
void HidWheelDevice::stillThere()
{
    if (!pathExists(found_.hidFolder))
        lose();
}

void HidWheelDevice::tellNoLeds()
{
    if (toldNoLeds_)
        return;
    toldNoLeds_ = true;
    std::string cause;
    char buffer[PATH_MAX];
    ssize_t length = readlink((found_.hidFolder + "/driver").c_str(), buffer, sizeof(buffer) - 1);
    std::string driver = length > 0 ? baseName(std::string(buffer, (size_t)length)) : "";
    if (driver == "hid-generic") {
        cause = "it is bound to hid-generic, the kernel's generic HID driver, not to a driver for the wheel";
    } else if (!knownLedWheel(found_)) {
        char id[16];
        snprintf(id, sizeof(id), "%04X:%04X", found_.vendor, found_.product);
        cause = std::string("this wheel reports ") + id +
                "; its driver makes no such LEDs (another emulation mode, or a wheel without rev lights on Linux)";
    } else {
        cause = "the wheel's driver was built without LED support (CONFIG_LEDS_CLASS), or, for a G923, its "
                "out-of-tree driver is not the one bound to it";
    }
    fprintf(diagnostics_,
            "Tachglow: %s has no rev-light LEDs: looked for %s/leds/%s::RPM1, ::RPM2 and on for %d ms after it was "
            "taken. Likely cause: %s. The status line shows \"Send RPM error\" until they are there.\n",
            found_.productName.c_str(), found_.hidFolder.c_str(), found_.hidName.c_str(), LED_WAIT_MILLISECONDS,
            cause.c_str());
}

}  // namespace linuxprogram

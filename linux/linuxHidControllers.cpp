#include "linux/linuxHidControllers.h"

#include "linux/revLights.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace standin {

namespace {

const unsigned USB_BUS = 0x0003;
const unsigned WHEEL_VENDOR = 0x046D;
// The product id that multimode wheels report until they are switched to
// native mode; older wheels without rev lights report it for good.
const unsigned COMPATIBILITY_PRODUCT = 0xC294;
// The wheels for which the kernel's driver makes the RPM LEDs.
const unsigned G27_PRODUCT = 0xC29B;
const unsigned G29_PRODUCT = 0xC24F;

std::atomic<unsigned long> ledWrites{0};

std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string readLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

std::string baseName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

long long monotonicMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// "0003:046D:C29B.000A" -> bus, vendor, product.
bool parseHidName(const std::string& name, unsigned& bus, unsigned& vendor, unsigned& product)
{
    unsigned instance;
    return sscanf(name.c_str(), "%4x:%4x:%4x.%4x", &bus, &vendor, &product, &instance) == 4;
}

std::string hidProductName(const std::string& hidFolder)
{
    std::ifstream uevent(hidFolder + "/uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        if (line.rfind("HID_NAME=", 0) == 0)
            return line.substr(9);
    }
    return "";
}

// A capabilities file of an input device holds a bit mask as hexadecimal
// words, the most significant first; bits below 32 are in the last word.
bool hasLowBit(const std::string& mask, unsigned bit)
{
    size_t last = mask.find_last_of(' ');
    std::string word = last == std::string::npos ? mask : mask.substr(last + 1);
    return !word.empty() && (strtoull(word.c_str(), nullptr, 16) >> bit & 1) != 0;
}

// The evdev node of a HID device's input device that reports an absolute X
// axis (<hid>/input/inputN/eventM -> dev/input/eventM): what makes it a game
// controller. Keyboards and mice have none, and are never opened.
std::string gameControllerNodeOf(const std::string& hidFolder)
{
    for (const std::string& input : entries(hidFolder + "/input")) {
        std::string folder = hidFolder + "/input/" + input;
        if (!hasLowBit(readLine(folder + "/capabilities/ev"), EV_ABS) ||
            !hasLowBit(readLine(folder + "/capabilities/abs"), ABS_X))
            continue;
        for (const std::string& node : entries(folder)) {
            if (node.rfind("event", 0) == 0)
                return "dev/input/" + node;
        }
    }
    return "";
}

GUID instanceGuid(const std::string& hidName)
{
    // Stable for as long as the device stays plugged in: made from its sysfs name.
    uint32_t hash = 2166136261u;
    for (char c : hidName)
        hash = (hash ^ (unsigned char)c) * 16777619u;
    return GUID{hash, 0x1D1D, 0x11D1, {'H', 'I', 'D', 'E', 'V', 0, 0, 0}};
}

struct FoundController {
    std::string hidName;    // <bus>:<vendor>:<product>.<n>
    std::string hidFolder;  // <root>sys/bus/hid/devices/<hidName>
    std::string eventNode;  // <root>dev/input/eventN
    unsigned vendor;
    unsigned product;
    std::string productName;
};

// The USB game controllers attached now, in sysfs order.
std::vector<FoundController> findControllers(const std::string& root)
{
    std::vector<FoundController> found;
    std::string devices = root + "sys/bus/hid/devices";
    for (const std::string& name : entries(devices)) {
        unsigned bus, vendor, product;
        if (!parseHidName(name, bus, vendor, product) || bus != USB_BUS)
            continue;
        std::string folder = devices + "/" + name;
        std::string node = gameControllerNodeOf(folder);
        if (node.empty())
            continue;
        found.push_back(FoundController{name, folder, root + node, vendor, product, hidProductName(folder)});
    }
    return found;
}

AttachedController describe(const FoundController& found, int index)
{
    std::wstring wideName(found.productName.begin(), found.productName.end());
    return AttachedController{index, instanceGuid(found.hidName),
                              productGuid((DWORD)(found.product << 16 | found.vendor)), wideName};
}

// One opened wheel. It follows the device it was opened on: when that is
// unplugged (its evdev node fails with ENODEV), it answers "Input lost" and
// looks out for the same vendor and product, which the kernel gives a new
// HID instance name when it comes back, and takes that up again.
class HidWheelDevice final : public ControllerDevice {
public:
    HidWheelDevice(std::string root, FILE* diagnostics, int rescanMilliseconds, AxisInfoReader readAxis)
        : root_(std::move(root)), diagnostics_(diagnostics), rescanMilliseconds_(rescanMilliseconds),
          readAxis_(readAxis)
    {
    }

    // The device ends with the process: its lights go out with it.
    ~HidWheelDevice() override
    {
        if (eventFd_ < 0)
            return;
        for (int light = 0; light < REV_LIGHTS; ++light) {
            if (written_[light] > 0)
                writeBrightness(light, 0);
        }
        close(eventFd_);
    }

    // Opens the controller's evdev node; false when it may not be read.
    bool take(const FoundController& found)
    {
        int fd = ::open(found.eventNode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if ((errno == EACCES || errno == EPERM) && !toldNodePermission_) {
                fprintf(diagnostics_,
                        "Tachglow: no permission to read %s, the evdev node of %s; the udev rule in the README "
                        "gives the logged-in user access to the wheel's node alone.\n",
                        found.eventNode.c_str(), found.productName.c_str());
                toldNodePermission_ = true;
            }
            return false;
        }
        eventFd_ = fd;
        found_ = found;
        xMinimum_ = xMaximum_ = 0;
        AxisInfo axis = {};
        if (readAxis_(eventFd_, axis)) {
            xMinimum_ = axis.minimum;
            xMaximum_ = axis.maximum;
            rawX_ = axis.value;
        }
        for (int light = 0; light < REV_LIGHTS; ++light) {
            std::string led = ledFolder(light);
            ledFiles_[light] = led + "/brightness";
            std::string maximum = readLine(led + "/max_brightness");
            ledMaximum_[light] = maximum.empty() ? 1 : std::max(1, atoi(maximum.c_str()));
            written_[light] = -1;  // unknown until first written
        }
        lookForLeds();
        freshState_ = false;
        acquisition_.set(false);
        return true;
    }

    HRESULT setDataFormat(const DIDATAFORMAT&) override { return acquisition_.settingAllowed(); }

    // Nothing is grabbed: the simulator must still read the wheel.
    HRESULT setCooperativeLevel(HWND, DWORD) override { return acquisition_.settingAllowed(); }

    HRESULT acquire() override
    {
        if (gone() && !takeUpAgain())
            return DIERR_INPUTLOST;
        return acquisition_.acquire();
    }

    HRESULT unacquire() override { return acquisition_.unacquire(); }

    HRESULT poll() override
    {
        if (gone())
            return DIERR_INPUTLOST;
        HRESULT result = acquisition_.readingAllowed();
        if (FAILED(result))
            return result;
        readEvents();
        if (gone())
            return DIERR_INPUTLOST;
        freshState_ = true;
        return DI_OK;
    }

    // Right after a Poll the node has just been read; otherwise it is read now.
    HRESULT readState(DIJOYSTATE2& state) override
    {
        if (gone())
            return DIERR_INPUTLOST;
        HRESULT result = acquisition_.readingAllowed();
        if (FAILED(result))
            return result;
        if (!freshState_)
            readEvents();
        freshState_ = false;
        if (gone())
            return DIERR_INPUTLOST;
        state = DIJOYSTATE2{};
        state.lX = scaleAxis(rawX_, xMinimum_, xMaximum_);
        return DI_OK;
    }

    HRESULT escape(DWORD command, const void* in, DWORD inSize, void*, DWORD) override
    {
        RevLightRequest request;
        HRESULT result = readRevLightEscape(command, in, inSize, request);
        if (FAILED(result))
            return result;
        if (gone())
            return DIERR_INPUTLOST;
        if (!hasLeds_ && !lookForLedsAgain()) {
            tellNoLeds();
            return DIERR_UNSUPPORTED;
        }
        for (int light = 0; light < REV_LIGHTS; ++light) {
            int brightness = light < request.lit ? ledMaximum_[light] : 0;
            if (brightness == written_[light])
                continue;  // unchanged: the LED file is not touched
            HRESULT result = writeBrightness(light, brightness);
            if (FAILED(result))
                return result;
            written_[light] = brightness;
        }
        return DI_OK;
    }

private:
    bool gone() const { return eventFd_ < 0; }

    void lose()
    {
        close(eventFd_);
        eventFd_ = -1;
        acquisition_.set(false);
        lastLook_ = monotonicMilliseconds();
    }

    // At most every rescanMilliseconds, so that an unplugged wheel costs little.
    bool dueToLook()
    {
        long long now = monotonicMilliseconds();
        if (now - lastLook_ < rescanMilliseconds_)
            return false;
        lastLook_ = now;
        return true;
    }

    bool takeUpAgain()
    {
        if (!dueToLook())
            return false;
        for (const FoundController& found : findControllers(root_)) {
            if (found.vendor == found_.vendor && found.product == found_.product && take(found))
                return true;
        }
        return false;
    }

    std::string ledFolder(int light) const
    {
        return found_.hidFolder + "/leds/" + found_.hidName + "::RPM" + std::to_string(light + 1);
    }

    void lookForLeds()
    {
        hasLeds_ = true;
        for (const std::string& file : ledFiles_)
            hasLeds_ = hasLeds_ && exists(file);
    }

    // The kernel may register the LEDs a moment after the evdev node.
    bool lookForLedsAgain()
    {
        if (dueToLook())
            lookForLeds();
        return hasLeds_;
    }

    void tellNoLeds()
    {
        if (toldNoLeds_)
            return;
        toldNoLeds_ = true;
        std::string cause;
        char buffer[PATH_MAX];
        ssize_t length = readlink((found_.hidFolder + "/driver").c_str(), buffer, sizeof(buffer) - 1);
        std::string driver = length > 0 ? baseName(std::string(buffer, (size_t)length)) : "";
        if (driver == "hid-generic") {
            cause = "it is bound to hid-generic, the kernel's generic HID driver, not to the kernel's driver "
                    "for these wheels";
        } else if (found_.product != G27_PRODUCT && found_.product != G29_PRODUCT) {
            char id[16];
            snprintf(id, sizeof(id), "%04X:%04X", found_.vendor, found_.product);
            cause = std::string("the kernel makes them only for a G27 (046D:C29B) or a G29 (046D:C24F), and this "
                                "wheel reports ") + id + " (another emulation mode, or another wheel)";
        } else {
            cause = "the kernel was built without LED support (CONFIG_LEDS_CLASS) for the wheel's driver";
        }
        fprintf(diagnostics_,
                "Tachglow: %s has no rev-light LEDs: looked for %s/leds/%s::RPM1 to ::RPM5. Likely cause: %s. "
                "The status line shows \"Send RPM error\" until they are there.\n",
                found_.productName.c_str(), found_.hidFolder.c_str(), found_.hidName.c_str(), cause.c_str());
    }

    // Takes every waiting event. ENODEV means the device was unplugged (a
    // node that reports end of file has gone away too).
    void readEvents()
    {
        input_event events[64];
        for (;;) {
            ssize_t got = read(eventFd_, events, sizeof(events));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                return;
            if (got <= 0) {
                lose();
                return;
            }
            for (size_t i = 0; i < (size_t)got / sizeof(input_event); ++i) {
                if (events[i].type == EV_ABS && events[i].code == ABS_X)
                    rawX_ = events[i].value;
            }
        }
    }

    HRESULT writeBrightness(int light, int brightness)
    {
        const std::string& path = ledFiles_[light];
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            int error = errno;
            if (error == EACCES || error == EPERM) {
                if (!toldLedPermission_) {
                    fprintf(diagnostics_,
                            "Tachglow: no permission to write %s; the udev rule in the README lets the group "
                            "tachglow write the rev lights.\n",
                            path.c_str());
                    toldLedPermission_ = true;
                }
                return E_ACCESSDENIED;
            }
            if (error == ENOENT || error == ENODEV) {
                lose();  // the LEDs go away with the device
                return DIERR_INPUTLOST;
            }
            return E_FAIL;
        }
        std::string text = std::to_string(brightness) + "\n";
        ssize_t done = write(fd, text.data(), text.size());
        close(fd);
        ++ledWrites;
        return done == (ssize_t)text.size() ? DI_OK : E_FAIL;
    }

    std::string root_;
    FILE* diagnostics_;
    int rescanMilliseconds_;
    AxisInfoReader readAxis_;
    FoundController found_{};
    int eventFd_ = -1;
    Acquisition acquisition_;
    bool freshState_ = false;
    int rawX_ = 0;
    int xMinimum_ = 0;
    int xMaximum_ = 0;
    std::string ledFiles_[REV_LIGHTS];
    int ledMaximum_[REV_LIGHTS] = {1, 1, 1, 1, 1};
    int written_[REV_LIGHTS] = {-1, -1, -1, -1, -1};
    bool hasLeds_ = false;
    long long lastLook_ = 0;
    bool toldNodePermission_ = false;
    bool toldLedPermission_ = false;
    bool toldNoLeds_ = false;
};

// "G27: G27 Racing Wheel" -> "G27", the wheel's native identity.
std::string realIdTag(const std::string& realId)
{
    return realId.substr(0, realId.find(':'));
}

}  // namespace

LONG scaleAxis(int value, int minimum, int maximum)
{
    if (maximum <= minimum)
        return std::min(std::max(value, 0), 65535);
    long long offset = (long long)std::min(std::max(value, minimum), maximum) - minimum;
    return (LONG)(offset * 65535 / ((long long)maximum - minimum));
}

bool readXAxisInfo(int eventFd, AxisInfo& axis)
{
    input_absinfo info = {};
    if (ioctl(eventFd, EVIOCGABS(ABS_X), &info) != 0)
        return false;
    axis = AxisInfo{info.value, info.minimum, info.maximum};
    return true;
}

LinuxHidControllers::LinuxHidControllers(std::string root, FILE* diagnostics, int rescanMilliseconds,
                                         AxisInfoReader readAxis)
    : root_(std::move(root)), diagnostics_(diagnostics), rescanMilliseconds_(rescanMilliseconds),
      readAxis_(readAxis)
{
    if (root_.empty() || root_.back() != '/')
        root_ += '/';
}

// A G27 or G29 in compatibility mode has the kernel's driver make <hid>/real_id
// (naming the wheel it really is) and <hid>/alternate_modes (which switches it).
// Older wheels report the same id for good; they have no native mode to go to.
void LinuxHidControllers::adviseNativeMode(const std::string& hidName, const std::string& hidFolder)
{
    if (toldCompatibilityMode_)
        return;
    std::string realId = readLine(hidFolder + "/real_id");
    std::string tag = realIdTag(realId);
    if (tag != "G27" && tag != "G29")
        return;
    toldCompatibilityMode_ = true;
    std::string wheelName = realId.size() > tag.size() + 2 ? realId.substr(tag.size() + 2) : tag;
    fprintf(diagnostics_,
            "Tachglow: %s %s is attached in compatibility mode (USB id %04X:%04X), in which it has no rev "
            "lights. Switch it to native mode with\n"
            "    echo native | sudo tee %s/alternate_modes\n"
            "The kernel's driver switches such a wheel on its own when it is plugged in, unless that automatic "
            "switching was turned off with a module parameter of the driver.\n",
            wheelName.c_str(), hidName.c_str(), WHEEL_VENDOR, COMPATIBILITY_PRODUCT, hidFolder.c_str());
}

std::vector<AttachedController> LinuxHidControllers::attached()
{
    std::vector<AttachedController> list;
    for (const FoundController& found : findControllers(root_)) {
        if (found.vendor == WHEEL_VENDOR && found.product == COMPATIBILITY_PRODUCT)
            adviseNativeMode(found.hidName, found.hidFolder);
        list.push_back(describe(found, (int)list.size()));
    }
    return list;
}

HRESULT LinuxHidControllers::open(const AttachedController& controller, std::unique_ptr<ControllerDevice>& device)
{
    for (const FoundController& found : findControllers(root_)) {
        if (instanceGuid(found.hidName) != controller.instance)
            continue;
        std::unique_ptr<HidWheelDevice> wheel(new HidWheelDevice(root_, diagnostics_, rescanMilliseconds_, readAxis_));
        if (!wheel->take(found))
            return DIERR_DEVICENOTREG;
        device = std::move(wheel);
        return DI_OK;
    }
    return DIERR_DEVICENOTREG;
}

unsigned long linuxLedWrites()
{
    return ledWrites;
}

}  // namespace standin

/*
 * Presents the USB HID devices found under a root folder laid out like sysfs and /dev as
 * DirectInput controllers. scan walks the sorted HID entries, keeps those that have an evdev node,
 * and gives each one a name, an index and GUIDs; attached and open each scan again, so an index
 * follows the order at that moment. A HidWheelDevice reads the X axis from its evdev node, which
 * is opened non-blocking, and scales it to DirectInput's range. Rev-light escapes write brightness
 * files under the device's leds folder. Permission and compatibility-mode problems are written to
 * the diagnostics stream.
 */
#include "dinput8/linuxHidControllers.h"

#include "dinput8/revLights.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fstream>

namespace standin {

namespace {

const unsigned USB_BUS = 0x0003;
const unsigned WHEEL_VENDOR = 0x046D;
// The product id the wheel reports until it is switched to native mode.
const unsigned COMPATIBILITY_PRODUCT = 0xC294;

// Counts every brightness write made on an opened LED file, in any device, whether or not it
// completed; linuxLedWrites reports it.
std::atomic<unsigned long> ledWrites{0};

// Gives an empty list when the folder cannot be opened; sorting keeps scan order, and so indexes
// and the chosen event node, the same from one scan to the next.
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
    // Any successful stat counts, so folders count too.
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string readLine(const std::string& path)
{
    // The first line, or empty when the file cannot be read.
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// "0003:046D:C29B.000A" -> bus, vendor, product.
bool parseHidName(const std::string& name, unsigned& bus, unsigned& vendor, unsigned& product)
{
    unsigned instance;
    // All four fields must parse; the instance number is read only to check that.
    return sscanf(name.c_str(), "%4x:%4x:%4x.%4x", &bus, &vendor, &product, &instance) == 4;
}

std::string hidProductName(const std::string& hidFolder)
{
    std::ifstream uevent(hidFolder + "/uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        // Skips the nine characters of the HID_NAME= prefix.
        if (line.rfind("HID_NAME=", 0) == 0)
            return line.substr(9);
    }
    return "";
}

// The evdev node of a HID device: <hid>/input/inputN/eventM -> dev/input/eventM.
std::string eventNodeOf(const std::string& hidFolder)
{
    // The first event node in sorted order wins; the path is relative, and scan puts root_ in
    // front of it.
    for (const std::string& input : entries(hidFolder + "/input")) {
        for (const std::string& node : entries(hidFolder + "/input/" + input)) {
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
    // A hash of every byte of the sysfs name, so the same name always gives the same GUID, while a
    // different name gives a different one.
    for (char c : hidName)
        hash = (hash ^ (unsigned char)c) * 16777619u;
    return GUID{hash, 0x1D1D, 0x11D1, {'H', 'I', 'D', 'E', 'V', 0, 0, 0}};
}

class HidWheelDevice final : public ControllerDevice {
public:
    HidWheelDevice(std::string hidFolder, int eventFd, FILE* diagnostics)
        : hidFolder_(std::move(hidFolder)), eventFd_(eventFd), diagnostics_(diagnostics)
    {
        input_absinfo info = {};
        // The range is kept only when maximum is above minimum; otherwise both stay 0 and scaledX
        // returns the raw value.
        if (ioctl(eventFd_, EVIOCGABS(ABS_X), &info) == 0 && info.maximum > info.minimum) {
            xMinimum_ = info.minimum;
            xMaximum_ = info.maximum;
            rawX_ = info.value;
        }
        for (int light = 0; light < REV_LIGHTS; ++light) {
            // For a HID folder ending in 0003:046D:C29B.000A, the first light is
            // leds/0003:046D:C29B.000A::RPM1/brightness.
            std::string led = hidFolder_ + "/leds/" + baseName(hidFolder_) + "::RPM" + std::to_string(light + 1);
            ledFiles_[light] = led + "/brightness";
            std::string maximum = readLine(led + "/max_brightness");
            // A missing max_brightness counts as 1, and values below 1 are raised to 1, so a lit
            // LED always gets a nonzero value.
            ledMaximum_[light] = maximum.empty() ? 1 : std::max(1, atoi(maximum.c_str()));
        }
    }

    // The device ends with the process: its lights go out with it.
    ~HidWheelDevice() override
    {
        // Lights never written (-1) or already off (0) are not touched.
        for (int light = 0; light < REV_LIGHTS; ++light) {
            if (written_[light] > 0)
                writeBrightness(light, 0);
        }
        close(eventFd_);
    }

    // The DirectInput object has already checked the format's size; here it is refused only while
    // acquired.
    HRESULT setDataFormat(const DIDATAFORMAT&) override { return acquisition_.settingAllowed(); }

    // Nothing is grabbed: the simulator must still read the wheel.
    HRESULT setCooperativeLevel(HWND, DWORD) override { return acquisition_.settingAllowed(); }

    HRESULT acquire() override
    {
        if (unplugged())
            return DIERR_INPUTLOST;
        return acquisition_.acquire();
    }

    HRESULT unacquire() override
    {
        return acquisition_.unacquire();
    }

    HRESULT poll() override
    {
        // Losing the device also drops the acquisition, so reading needs a new Acquire.
        if (unplugged()) {
            acquisition_.set(false);
            return DIERR_INPUTLOST;
        }
        HRESULT result = acquisition_.readingAllowed();
        // Events are taken in only while acquired.
        if (SUCCEEDED(result))
            drainEvents();
        return result;
    }

    HRESULT readState(DIJOYSTATE2& state) override
    {
        HRESULT result = poll();
        if (FAILED(result))
            return result;
        // Only lX is filled; every other field stays zero.
        state = DIJOYSTATE2{};
        state.lX = scaledX();
        return DI_OK;
    }

    HRESULT escape(DWORD command, const void* in, DWORD inSize, void*, DWORD) override
    {
        RevLightRequest request;
        // A malformed request fails here, before the device is checked.
        HRESULT result = readRevLightEscape(command, in, inSize, request);
        if (FAILED(result))
            return result;
        if (unplugged())
            return DIERR_INPUTLOST;

        for (int light = 0; light < REV_LIGHTS; ++light) {
            // The first request.lit lights get their maximum and the rest go off: lit = 2 turns
            // lights 0 and 1 on.
            int brightness = light < request.lit ? ledMaximum_[light] : 0;
            if (brightness == written_[light])
                continue;  // unchanged: the LED file is not touched
            HRESULT result = writeBrightness(light, brightness);
            // Writing stops at the first failure; that light's written_ is left as it was, so the
            // next escape tries it again, while lights already done in this call keep their new
            // value.
            if (FAILED(result))
                return result;
            written_[light] = brightness;
        }
        return DI_OK;
    }

private:
    // The text after the last '/', or the whole path when it has none, since npos + 1 is 0.
    static std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

    bool unplugged() const { return !exists(hidFolder_); }

    void drainEvents()
    {
        input_event events[64];
        for (;;) {
            // The descriptor is non-blocking, so reading ends when nothing is left; the last ABS_X
            // event read wins.
            ssize_t got = read(eventFd_, events, sizeof(events));
            if (got <= 0)
                return;
            // A partly read event at the end is dropped by the division.
            for (size_t i = 0; i < (size_t)got / sizeof(input_event); ++i) {
                if (events[i].type == EV_ABS && events[i].code == ABS_X)
                    rawX_ = events[i].value;
            }
        }
    }

    // DirectInput's default axis range is 0 to 65535; evdev gives its own.
    LONG scaledX() const
    {
        if (xMaximum_ <= xMinimum_)
            return rawX_;
        // The raw value is clamped to the range first: with a range of 0 to 1023, a raw value of
        // 512 gives 512 * 65535 / 1023 = 32799, and values outside the range give 0 or 65535. The
        // product is computed in long long so that it cannot overflow.
        long long offset = (long long)std::min(std::max(rawX_, xMinimum_), xMaximum_) - xMinimum_;
        return (LONG)(offset * 65535 / ((long long)xMaximum_ - xMinimum_));
    }

    HRESULT writeBrightness(int light, int brightness)
    {
        const std::string& path = ledFiles_[light];
        // The LED file is opened anew for each write and closed straight after.
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            int error = errno;
            if (error == EACCES || error == EPERM) {
                // The permission message is printed once per device; every later refusal just
                // returns E_ACCESSDENIED.
                if (!toldPermission_) {
                    fprintf(diagnostics_,
                            "Tachglow: no permission to write %s; the udev rule in the README lets your "
                            "group write the rev lights.\n",
                            path.c_str());
                    toldPermission_ = true;
                }
                return E_ACCESSDENIED;
            }
            // A missing LED file means a lost device when the HID folder is gone too, and
            // otherwise a wheel without that light.
            if (error == ENOENT)
                return unplugged() ? DIERR_INPUTLOST : DIERR_UNSUPPORTED;
            return E_FAIL;
        }
        std::string text = std::to_string(brightness) + "\n";
        ssize_t done = write(fd, text.data(), text.size());
        close(fd);
        ++ledWrites;
        // A short write counts as a failure.
        return done == (ssize_t)text.size() ? DI_OK : E_FAIL;
    }

    std::string hidFolder_;
    int eventFd_;
    FILE* diagnostics_;
    Acquisition acquisition_;
    int rawX_ = 0;
    int xMinimum_ = 0;
    int xMaximum_ = 0;
    std::string ledFiles_[REV_LIGHTS];
    int ledMaximum_[REV_LIGHTS];
    // -1 matches no brightness, so the first escape writes every light.
    int written_[REV_LIGHTS] = {-1, -1, -1, -1, -1};  // unknown until first written
    bool toldPermission_ = false;
};

}  // namespace

LinuxHidControllers::LinuxHidControllers(std::string root, FILE* diagnostics)
    : root_(std::move(root)), diagnostics_(diagnostics)
{
    // An empty root becomes "/", so the paths are the system's own sysfs and /dev.
    if (root_.empty() || root_.back() != '/')
        root_ += '/';
}

std::vector<LinuxHidControllers::Found> LinuxHidControllers::scan()
{
    std::vector<Found> found;
    std::string devices = root_ + "sys/bus/hid/devices";
    for (const std::string& name : entries(devices)) {
        unsigned bus, vendor, product;
        // Only entries on the USB bus are kept; any vendor and product are accepted.
        if (!parseHidName(name, bus, vendor, product) || bus != USB_BUS)
            continue;
        std::string folder = devices + "/" + name;
        std::string node = eventNodeOf(folder);
        if (node.empty())
            continue;  // no input device: not a game controller
        // Printed once for each LinuxHidControllers object.
        if (vendor == WHEEL_VENDOR && product == COMPATIBILITY_PRODUCT && !toldCompatibilityMode_) {
            fprintf(diagnostics_,
                    "Tachglow: a wheel is attached with USB id %04X:%04X, which it reports until it is "
                    "switched to native mode; switch it to native mode so that its rev lights can be used.\n",
                    vendor, product);
            toldCompatibilityMode_ = true;
        }
        std::string productName = hidProductName(folder);
        // Each byte of the name becomes one wide character.
        std::wstring wideName(productName.begin(), productName.end());
        // The index is the position among the devices kept, and it moves when an earlier one goes
        // away; the product word for product C29B and vendor 046D is 0xC29B046D.
        AttachedController controller{(int)found.size(), instanceGuid(name),
                                      productGuid((DWORD)(product << 16 | vendor)), wideName};
        found.push_back(Found{controller, folder, root_ + node});
    }
    return found;
}

std::vector<AttachedController> LinuxHidControllers::attached()
{
    std::vector<AttachedController> list;
    for (const Found& f : scan())
        list.push_back(f.controller);
    return list;
}

HRESULT LinuxHidControllers::open(const AttachedController& controller, std::unique_ptr<ControllerDevice>& device)
{
    // Scans again and matches on the instance GUID, which holds as long as the sysfs name stays
    // the same.
    for (const Found& f : scan()) {
        if (f.controller.instance != controller.instance)
            continue;
        // Non-blocking, so that drainEvents stops when no event is waiting.
        int fd = ::open(f.eventNode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM)
                fprintf(diagnostics_, "Tachglow: no permission to read %s; the udev rule in the README fixes it.\n",
                        f.eventNode.c_str());
            // Any failure to open, permission or otherwise, is answered with DIERR_DEVICENOTREG;
            // the permission message is printed each time.
            return DIERR_DEVICENOTREG;
        }
        // The device owns the descriptor from here on and closes it in its destructor.
        device.reset(new HidWheelDevice(f.hidFolder, fd, diagnostics_));
        return DI_OK;
    }
    return DIERR_DEVICENOTREG;
}

unsigned long linuxLedWrites()
{
    return ledWrites;
}

}  // namespace standin

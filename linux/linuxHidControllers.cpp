#include "linux/linuxHidControllers.h"

#include "linux/hidWheelDevice.h"
#include "linux/hidWheelDiscovery.h"
#include "linux/sysfsFiles.h"

namespace linuxprogram {

using standin::AttachedController;

namespace {

const unsigned WHEEL_VENDOR = 0x046D;
// The product id that multimode wheels report until they are switched to
// native mode; older wheels without rev lights report it for good.
const unsigned COMPATIBILITY_PRODUCT = 0xC294;

// "G27: G27 Racing Wheel" -> "G27", the wheel's native identity.
std::string realIdTag(const std::string& realId)
{
    return realId.substr(0, realId.find(':'));
}

AttachedController describe(const FoundController& found, int index)
{
    std::wstring wideName(found.productName.begin(), found.productName.end());
    return AttachedController{index, instanceGuid(found.hidName),
                              standin::productGuid((DWORD)(found.product << 16 | found.vendor)), wideName};
}

}  // namespace

LinuxHidControllers::LinuxHidControllers(std::string root, FILE* diagnostics, int rescanMilliseconds,
                                         DeviceCalls calls)
    : root_(std::move(root)), diagnostics_(diagnostics), rescanMilliseconds_(rescanMilliseconds), calls_(calls)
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

HRESULT LinuxHidControllers::open(const AttachedController& controller,
                                  std::unique_ptr<standin::ControllerDevice>& device)
{
    for (const FoundController& found : findControllers(root_)) {
        if (instanceGuid(found.hidName) != controller.instance)
            continue;
        std::unique_ptr<HidWheelDevice> wheel(new HidWheelDevice(root_, diagnostics_, rescanMilliseconds_, calls_));
        if (!wheel->take(found))
            return DIERR_DEVICENOTREG;
        device = std::move(wheel);
        return DI_OK;
    }
    return DIERR_DEVICENOTREG;
}

}  // namespace linuxprogram

// Real controllers on Linux, against a fake sysfs and device tree that each
// case builds in a temporary folder.
#include "dinput8/linuxHidControllers.h"
#include "support/programFixture.h"
#include "wheel/openWheel.h"

#include <linux/input.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using standin::LinuxHidControllers;

namespace {

const char* const WHEEL = "0003:046D:C29B.0007";

// sys/bus/hid/devices/<hid>/{uevent, input/inputN/eventM, leds/<hid>::RPMn/brightness}
// and dev/input/eventM, as the kernel lays them out.
class FakeTree {
public:
    // mkdtemp creates the folder with mode 0700; widening it to 0755 lets the permission case's
    // child, running as the user nobody, get into the tree.
    FakeTree()
    {
        char pattern[] = "/tmp/tachglow-hid-XXXXXX";
        root_ = mkdtemp(pattern);
        chmod(root_.c_str(), 0755);
    }
    ~FakeTree() { fs::remove_all(root_); }

    const std::string& root() const { return root_; }

    // Every uevent gets the same HID_ID line and only HID_NAME follows `productName`. Yet the
    // listing case expects a different product word for each device, so those words cannot come
    // from this line.
    void addHid(const std::string& name, const std::string& productName, int eventNumber, bool leds = true,
                int maxBrightness = 1)
    {
        std::string hid = hidFolder(name);
        fs::create_directories(hid);
        write(hid + "/uevent", "HID_ID=0003:0000046D:0000C29B\nHID_NAME=" + productName + "\n");
        // A negative event number leaves a HID folder with no input device under it, as the
        // keyboard receiver in the listing case has; that device is not listed.
        if (eventNumber < 0)
            return;
        std::string event = "event" + std::to_string(eventNumber);
        // The input folder is numbered ten above the event node, so the two numbers never match:
        // event 5 sits under input15.
        fs::create_directories(hid + "/input/input" + std::to_string(eventNumber + 10) + "/" + event);
        fs::create_directories(root_ + "/dev/input");
        // The device node is a plain empty file that moveX appends events to.
        write(root_ + "/dev/input/" + event, "");
        // Without LEDs the device still gets its input node; the gamepad in the listing case is
        // built this way and is still listed.
        if (!leds)
            return;
        // Five lights, RPM1 to RPM5, each starting at brightness 0. A lit light reads back as
        // `maxBrightness`: "255" in the proportion case, "1" with the default.
        for (int light = 1; light <= 5; ++light) {
            std::string led = hid + "/leds/" + name + "::RPM" + std::to_string(light);
            fs::create_directories(led);
            write(led + "/brightness", "0\n");
            write(led + "/max_brightness", std::to_string(maxBrightness) + "\n");
        }
    }

    // Each call appends one EV_ABS/ABS_X event with zeroed time fields, so successive calls queue
    // up; the acquire case writes 1234 then 8191 and expects to read 8191.
    void moveX(int eventNumber, int value)
    {
        input_event event = {};
        event.type = EV_ABS;
        event.code = ABS_X;
        event.value = value;
        std::ofstream node(root_ + "/dev/input/event" + std::to_string(eventNumber), std::ios::binary | std::ios::app);
        node.write((const char*)&event, sizeof(event));
    }

    // The five brightness values, "0" or the maximum each.
    std::string lights(const std::string& name) const
    {
        // Joined with single spaces, e.g. "1 1 0 0 0". A missing file, as after unplug, adds an
        // empty value.
        std::string values;
        for (int light = 1; light <= 5; ++light) {
            std::ifstream file(hidFolder(name) + "/leds/" + name + "::RPM" + std::to_string(light) + "/brightness");
            std::string value;
            file >> value;
            values += (light > 1 ? " " : "") + value;
        }
        return values;
    }

    std::string brightnessFile(const std::string& name, int light) const
    {
        return hidFolder(name) + "/leds/" + name + "::RPM" + std::to_string(light) + "/brightness";
    }

    // Only the sysfs HID folder goes; the node under dev/input stays in place.
    void unplug(const std::string& name) { fs::remove_all(hidFolder(name)); }

private:
    std::string hidFolder(const std::string& name) const { return root_ + "/sys/bus/hid/devices/" + name; }

    static void write(const std::string& path, const std::string& text)
    {
        std::ofstream file(path);
        file << text;
    }

    std::string root_;
};

// Where the backend's messages to the user go, to be read back.
class Diagnostics {
public:
    // tmpfile gives an anonymous file that is gone once closed. text() flushes and rewinds so it
    // reads back everything the backend wrote, in 512-byte pieces.
    Diagnostics() : file_(tmpfile()) {}
    ~Diagnostics() { fclose(file_); }
    FILE* file() { return file_; }
    std::string text()
    {
        fflush(file_);
        rewind(file_);
        std::string all;
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), file_))
            all += buffer;
        return all;
    }

private:
    FILE* file_;
};

// Twenty bytes in native byte order: size 20, version 1, the rpm, then the first-light threshold
// 4000 and the red threshold 7500. These thresholds are fixed for every case in this file.
std::vector<unsigned char> revLightRecord(float rpm)
{
    std::vector<unsigned char> record(20);
    uint32_t size = 20, version = 1;
    float first = 4000.0f, red = 7500.0f;
    memcpy(&record[0], &size, 4);
    memcpy(&record[4], &version, 4);
    memcpy(&record[8], &rpm, 4);
    memcpy(&record[12], &first, 4);
    memcpy(&record[16], &red, 4);
    return record;
}

// Opens the last entry attached() lists, which in the listing case's order is the wheel. It
// returns null when nothing is attached or when open leaves `device` empty.
std::unique_ptr<standin::ControllerDevice> openFirst(LinuxHidControllers& backend)
{
    std::unique_ptr<standin::ControllerDevice> device;
    std::vector<standin::AttachedController> attached = backend.attached();
    if (!attached.empty())
        backend.open(attached.back(), device);
    return device;
}

// Escape command 0 with the whole 20-byte record and no output buffer.
HRESULT escape(standin::ControllerDevice& device, float rpm)
{
    std::vector<unsigned char> record = revLightRecord(rpm);
    return device.escape(0, record.data(), 20, nullptr, 0);
}

}  // namespace

// Bus 0005 (the Bluetooth pad) is left out, as is the receiver with no input node; the LED-less
// gamepad is kept. Each product word packs the product above the vendor: C21D and 046D give
// 0xC21D046D.
TEST(LinuxHid, ListsUsbInputDevicesWithTheProductWordDirectInputWouldMake)
{
    FakeTree tree;
    tree.addHid("0005:046D:B01D.0001", "Bluetooth pad", 3);
    tree.addHid("0003:046D:C21D.0002", "Gamepad", 4, false);
    tree.addHid("0003:1234:5678.0003", "Keyboard receiver", -1);  // no input device
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());

    std::vector<standin::AttachedController> attached = backend.attached();
    ASSERT_EQ(2u, attached.size());
    EXPECT_EQ(0xC21D046Du, attached[0].product.Data1);
    EXPECT_EQ(0xC29B046Du, attached[1].product.Data1);
    EXPECT_EQ(L"G27 Racing Wheel", attached[1].name);
    EXPECT_NE(attached[0].instance, attached[1].instance);
    EXPECT_EQ("", diagnostics.text());
}

class LinuxHidProgramTest : public ProgramTest {
protected:
    void useBackend(LinuxHidControllers& backend) { standin::setControllerBackend(&backend); }
};

// The gamepad is listed first, so the wheel is controller 1. openWheel sets the data format only
// on it and releases the gamepad's object once.
TEST_F(LinuxHidProgramTest, TheProgramFindsTheWheelByItsProductWord)
{
    FakeTree tree;
    tree.addHid("0003:046D:C21D.0002", "Gamepad", 4, false);
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());
    useBackend(backend);

    ASSERT_EQ(S_OK, openWheel(nullptr));
    EXPECT_EQ(1, calls("SetDataFormat").at(0).controller) << "the wheel, not the gamepad";
    EXPECT_EQ(1u, calls("Release").size()) << "the gamepad's device object is released";
}

// The only device present is product C294. openWheel fails with the "G27 not found" box, and the
// diagnostics name the device and mention native mode.
TEST_F(LinuxHidProgramTest, AWheelInCompatibilityModeIsNotTakenAndTheUserIsTold)
{
    FakeTree tree;
    tree.addHid("0003:046D:C294.0004", "Driving wheel", 5);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());
    useBackend(backend);

    EXPECT_EQ(E_FAIL, openWheel(nullptr));
    ASSERT_EQ(1u, world->messageBoxes().size());
    EXPECT_EQ(L"G27 not found", world->messageBoxes()[0].caption);
    std::string told = diagnostics.text();
    EXPECT_NE(std::string::npos, told.find("046D:C294")) << told;
    EXPECT_NE(std::string::npos, told.find("native mode")) << told;
}

// Poll and readState answer NOTACQUIRED until acquire succeeds, and again after unacquire. A
// second acquire answers S_FALSE. Both X events are queued after acquiring, and readState reports
// the last one.
TEST(LinuxHid, AcquiresLikeDirectInputAndReadsTheXAxisFromEvdev)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());
    auto device = openFirst(backend);
    ASSERT_TRUE(device);

    DIJOYSTATE2 state = {};
    EXPECT_EQ(DIERR_NOTACQUIRED, device->poll());
    EXPECT_EQ(DIERR_NOTACQUIRED, device->readState(state));
    EXPECT_EQ(DI_OK, device->setCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND));
    EXPECT_EQ(DI_OK, device->acquire());
    EXPECT_EQ(S_FALSE, device->acquire()) << "already acquired";
    EXPECT_EQ(DI_OK, device->poll());
    tree.moveX(5, 1234);
    tree.moveX(5, 8191);
    ASSERT_EQ(DI_OK, device->readState(state));
    EXPECT_EQ(8191, state.lX) << "the latest X event";
    EXPECT_EQ(DI_OK, device->unacquire());
    EXPECT_EQ(DIERR_NOTACQUIRED, device->poll());
}

// The 3500 rpm between thresholds splits into four steps of 875. One light at 4000, two at 4875,
// three at 5750, four at 6625, all five at 7500. So 4874 still shows one light and 7499 four. The
// last row, 5000 after 12000, shows lights going out again.
TEST(LinuxHid, LightsTheRpmLedsInProportionBetweenTheThresholds)
{
    const struct {
        float rpm;
        const char* lights;
    } cases[] = {
        {0.0f, "0 0 0 0 0"},        {3999.0f, "0 0 0 0 0"},    {4000.0f, "255 0 0 0 0"},
        {4874.0f, "255 0 0 0 0"},   {4875.0f, "255 255 0 0 0"}, {5750.0f, "255 255 255 0 0"},
        {6625.0f, "255 255 255 255 0"}, {7499.0f, "255 255 255 255 0"}, {7500.0f, "255 255 255 255 255"},
        {12000.0f, "255 255 255 255 255"}, {5000.0f, "255 255 0 0 0"},
    };
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5, true, 255);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());
    auto device = openFirst(backend);
    ASSERT_TRUE(device);
    for (const auto& c : cases) {
        EXPECT_EQ(DI_OK, escape(*device, c.rpm));
        EXPECT_EQ(c.lights, tree.lights(WHEEL)) << c.rpm;
    }
    std::vector<unsigned char> record = revLightRecord(5000.0f);
    // Any command other than 0 is unsupported, and a size of 16, short of the record's 20, is an
    // invalid parameter.
    EXPECT_EQ(DIERR_UNSUPPORTED, device->escape(1, record.data(), 20, nullptr, 0)) << "only command 0";
    EXPECT_EQ(DIERR_INVALIDPARAM, device->escape(0, record.data(), 16, nullptr, 0));
}

// The first escape writes all five files, the unlit ones too. 5100 and 5000 both light two, so
// nothing is written. 7500 writes just the three that change.
TEST(LinuxHid, WritesALedFileOnlyWhenItsLightChanges)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());
    auto device = openFirst(backend);
    ASSERT_TRUE(device);

    unsigned long before = standin::linuxLedWrites();
    escape(*device, 5000.0f);
    EXPECT_EQ(5u, standin::linuxLedWrites() - before) << "the first time every light is set";
    before = standin::linuxLedWrites();
    escape(*device, 5100.0f);
    escape(*device, 5000.0f);
    EXPECT_EQ(0u, standin::linuxLedWrites() - before) << "the same two lights lit";
    before = standin::linuxLedWrites();
    escape(*device, 7500.0f);
    EXPECT_EQ(3u, standin::linuxLedWrites() - before) << "three more lights";
    EXPECT_EQ("1 1 1 1 1", tree.lights(WHEEL));
}

// Two cycles at 5000 rpm light two lights, as the proportion table gives. After unplugging, every
// step reports Input lost while X keeps its last value 4000, and the window still closes with exit
// code 0.
TEST_F(LinuxHidProgramTest, AnUnpluggedWheelReportsInputLostEveryCycleAndTheProgramRunsOn)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());
    useBackend(backend);
    tree.moveX(5, 4000);

    runCycles(2);
    EXPECT_EQ(L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 4000 Acqs: 11 RPM: 5000", statusText());
    EXPECT_EQ("1 1 0 0 0", tree.lights(WHEEL));

    tree.unplug(WHEEL);
    nextCycle();
    EXPECT_EQ(L"Poll error: Input lost Acq error: Input lost Send RPM error: Input lost X-axis: 4000 Acqs: 11 "
              L"RPM: 5000",
              statusText());
    nextCycle();
    EXPECT_EQ(0, closeAndExit());
}

// The backend outlives the world here, so the lights are turned off by the world's reset, not by
// the backend's destructor.
TEST_F(LinuxHidProgramTest, TheLightsGoOutWhenTheProcessEnds)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());
    useBackend(backend);
    runCycles(1);
    EXPECT_EQ("1 1 0 0 0", tree.lights(WHEEL));

    EXPECT_EQ(0, closeAndExit());
    world.reset();  // the end of the process
    EXPECT_EQ("0 0 0 0 0", tree.lights(WHEEL));
}

// Files get 0644 and folders 0755, so an ordinary user can read the whole tree but write none of
// it. The first brightness file is made read-only as well, and the told file is opened up to 0666
// so the child can write its messages there.
TEST(LinuxHid, NoPermissionToWriteTheLightsIsToldOnceWithTheFile)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    std::string blocked = tree.brightnessFile(WHEEL, 1);
    for (auto& entry : fs::recursive_directory_iterator(tree.root()))
        chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    chmod(blocked.c_str(), 0444);
    std::string told = tree.root() + "/told.txt";
    fclose(fopen(told.c_str(), "w"));
    chmod(told.c_str(), 0666);

    // Root may write anything: the check runs as an ordinary user when it must.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped before the user, since once setuid gives up root, setgid would be
        // refused. Each exit code from 10 to 14 marks a different failed step.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        FILE* out = fopen(told.c_str(), "w");
        if (!out)
            _exit(14);
        LinuxHidControllers backend(tree.root(), out);
        auto device = openFirst(backend);
        if (!device)
            _exit(11);
        // Both escapes must be denied; the second one is what checks that the message is not
        // repeated.
        if (escape(*device, 5000.0f) != E_ACCESSDENIED)
            _exit(12);
        if (escape(*device, 5000.0f) != E_ACCESSDENIED)
            _exit(13);
        fclose(out);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));

    std::ifstream file(told);
    std::stringstream text;
    text << file.rdbuf();
    std::string message = text.str();
    EXPECT_NE(std::string::npos, message.find(blocked)) << message;
    EXPECT_NE(std::string::npos, message.find("udev rule in the README")) << message;
    // find equals rfind only when "Tachglow:" appears at most once, and the checks above make sure
    // the message is there.
    EXPECT_EQ(message.find("Tachglow:"), message.rfind("Tachglow:")) << "told once: " << message;
}

// Real controllers on Linux, against a fake sysfs and device tree that each
// case builds in a temporary folder.
#include "linux/stopSignals.h"
#include "linux/linuxHidControllers.h"
#include "fakeSysfs.h"
#include "support/programFixture.h"
#include "wheel/openWheel.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using standin::LinuxHidControllers;

namespace {

// Names take the bus:vendor:product.instance form used under /sys/bus/hid/devices; bus 0003 is
// BUS_USB in linux/input.h.
const char* const WHEEL = "0003:046D:C29B.0007";
const char* const G29 = "0003:046D:C24F.0009";

// Builds the 20-byte record that command 0 of escape() takes: size, version, current rpm, the rpm
// that lights the first LED and the rpm that lights all five, each copied in host byte order. With
// 4000 and 7500, the LED cases below step every 875 rpm: 4000, 4875, 5750, 6625, 7500.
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

// Opens the last controller that attached() lists, which in these trees is the only one. It
// returns null when nothing is listed, and also when open() leaves the pointer empty, since open's
// result is not checked, so callers assert on the pointer.
std::unique_ptr<standin::ControllerDevice> openFirst(LinuxHidControllers& backend)
{
    std::unique_ptr<standin::ControllerDevice> device;
    std::vector<standin::AttachedController> attached = backend.attached();
    if (!attached.empty())
        backend.open(attached.back(), device);
    return device;
}

// Sends command 0 with the full 20-byte record and no output buffer; the LED and error cases
// compare its result.
HRESULT escape(standin::ControllerDevice& device, float rpm)
{
    std::vector<unsigned char> record = revLightRecord(rpm);
    return device.escape(0, record.data(), 20, nullptr, 0);
}

}  // namespace

// Of nine HID devices only three are listed: Bluetooth bus 0005, a device with no event node (-1),
// the keyboard, the mouse, buttons without an axis and axes without X are all left out.
TEST(LinuxHid, ListsOnlyUsbGameControllersWithTheProductWordDirectInputWouldMake)
{
    FakeTree tree;
    tree.addHid("0005:046D:B01D.0001", "Bluetooth pad", 3);
    tree.addHid("0003:046D:C21D.0002", "Gamepad", 4, GAME_CONTROLLER, false);
    tree.addHid("0003:1234:5678.0003", "Receiver without input", -1);
    tree.addHid("0003:04D9:1702.0004", "USB Keyboard", 1, KEYBOARD, false);
    tree.addHid("0003:046D:C077.0005", "USB Optical Mouse", 2, MOUSE, false);
    tree.addHid("0003:0079:0011.0006", "Buttons without an axis", 6, BUTTONS_ONLY, false);
    tree.addHid("0003:0079:0012.000A", "Axes without X", 8, ABS_WITHOUT_X, false);
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    tree.addHid(G29, "G29 Racing Wheel", 7);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());

    std::vector<standin::AttachedController> attached = backend.attached();
    ASSERT_EQ(3u, attached.size());
    // Data1 holds the product id in the high word and the vendor id in the low one: 046D:C21D
    // gives 0xC21D046D.
    EXPECT_EQ(0xC21D046Du, attached[0].product.Data1);
    EXPECT_EQ(0xC24F046Du, attached[1].product.Data1);
    EXPECT_EQ(0xC29B046Du, attached[2].product.Data1);
    EXPECT_EQ(L"G27 Racing Wheel", attached[2].name);
    EXPECT_NE(attached[0].instance, attached[1].instance);
    EXPECT_NE(attached[1].instance, attached[2].instance);
    // Leaving devices out writes nothing to diagnostics.
    EXPECT_EQ("", diagnostics.text());
}

class LinuxHidProgramTest : public ProgramTest {
protected:
    // Hands the program a pointer to a backend on the test's stack, so each test keeps the backend
    // in scope for as long as the program uses it.
    void useBackend(LinuxHidControllers& backend) { standin::setControllerBackend(&backend); }
};

TEST_F(LinuxHidProgramTest, TheProgramFindsTheWheelByItsProductWord)
{
    FakeTree tree;
    tree.addHid("0003:046D:C21D.0002", "Gamepad", 4, GAME_CONTROLLER, false);
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());
    useBackend(backend);

    // The gamepad is listed first, so controller index 1 in the recorded calls is the wheel.
    ASSERT_EQ(S_OK, openWheel(nullptr));
    EXPECT_EQ(1, calls("SetDataFormat").at(0).controller) << "the wheel, not the gamepad";
    EXPECT_EQ(1u, calls("Release").size()) << "the gamepad's device object is released";
}

TEST_F(LinuxHidProgramTest, AWheelInCompatibilityModeIsNotTakenAndTheUserIsToldHowToSwitchIt)
{
    const char* const compatible = "0003:046D:C294.0004";
    FakeTree tree;
    tree.addHid(compatible, "Wheel in compatibility mode", 5);
    // real_id names a G27 while the product id is C294, so the device is not opened, and the
    // advice names both along with the alternate_modes file to write.
    tree.setRealId(compatible, "G27: G27 Racing Wheel");
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());
    useBackend(backend);

    EXPECT_EQ(E_FAIL, openWheel(nullptr));
    ASSERT_EQ(1u, world->messageBoxes().size());
    EXPECT_EQ(L"G27 not found", world->messageBoxes()[0].caption);
    std::string told = diagnostics.text();
    EXPECT_NE(std::string::npos, told.find("G27 Racing Wheel")) << told;
    EXPECT_NE(std::string::npos, told.find("046D:C294")) << told;
    EXPECT_NE(std::string::npos, told.find("echo native | sudo tee " + tree.root() +
                                           "/sys/bus/hid/devices/0003:046D:C294.0004/alternate_modes\n"))
        << told;
    EXPECT_NE(std::string::npos, told.find("module parameter")) << told;
}

TEST(LinuxHid, NativeModeIsAdvisedOnlyForAWheelWhoseRealIdIsAG27OrAG29)
{
    // Advice comes only when the model before the colon is exactly G27 or G29; the G27X case shows
    // that a matching prefix is not enough.
    const struct {
        const char* realId;  // null: no real_id attribute, as for a wheel with one mode only
        bool advised;
    } cases[] = {
        {"G27: G27 Racing Wheel", true},
        {"G29: G29 Racing Wheel", true},
        {"OLD: An older wheel", false},
        {"G27X: not a G27", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        FakeTree tree;
        tree.addHid("0003:046D:C294.0004", "Wheel in compatibility mode", 5);
        if (c.realId)
            tree.setRealId("0003:046D:C294.0004", c.realId);
        Diagnostics diagnostics;
        LinuxHidControllers backend(tree.root(), diagnostics.file());
        EXPECT_EQ(1u, backend.attached().size());
        // A second scan must not repeat the advice. find and rfind of the Tachglow: prefix agree
        // when it appears once or not at all, in which case both are npos.
        backend.attached();
        std::string told = diagnostics.text();
        EXPECT_EQ(c.advised, told.find("echo native") != std::string::npos) << (c.realId ? c.realId : "none");
        EXPECT_EQ(told.find("Tachglow:"), told.rfind("Tachglow:")) << "at most once: " << told;
    }
}

TEST(LinuxHid, ScalesTheEvdevAxisRangeToDirectInputs)
{
    // The cases follow (value - minimum) * 65535 / (maximum - minimum), truncated and clamped to
    // 0..65535. For example, 512 in 0..1023 gives 33553920 / 1023 = 32799.5, so 32799, and -1 in
    // -512..511 gives 32735. When minimum equals maximum the value itself comes back clamped: 7
    // stays 7, 70000 becomes 65535, -3 becomes 0.
    const struct {
        int value, minimum, maximum;
        LONG scaled;
    } cases[] = {
        {0, 0, 1023, 0},           {512, 0, 1023, 32799},          {1023, 0, 1023, 65535},
        {2000, 0, 1023, 65535},    {8192, 0, 16383, 32769},        {16383, 0, 16383, 65535},
        {32768, 0, 65535, 32768},  {65535, 0, 65535, 65535},       {-32768, -32768, 32767, 0},
        {0, -32768, 32767, 32768}, {32767, -32768, 32767, 65535},  {-40000, -32768, 32767, 0},
        {-1, -512, 511, 32735},    {7, 5, 5, 7},                   {70000, 5, 5, 65535},
        {-3, 5, 5, 0},             {8191, 0, 0, 8191},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.scaled, standin::scaleAxis(c.value, c.minimum, c.maximum))
            << c.value << " in " << c.minimum << ".." << c.maximum;
}

TEST(LinuxHid, AcquiresLikeDirectInputAndReadsTheXAxisFromEvdev)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());
    auto device = openFirst(backend);
    ASSERT_TRUE(device);

    DIJOYSTATE2 state = {};
    // Before acquire(), both poll and readState refuse with DIERR_NOTACQUIRED, as DirectInput
    // does; a second acquire reports S_FALSE rather than failing.
    EXPECT_EQ(DIERR_NOTACQUIRED, device->poll());
    EXPECT_EQ(DIERR_NOTACQUIRED, device->readState(state));
    EXPECT_EQ(DI_OK, device->setCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND));
    EXPECT_EQ(DI_OK, device->acquire());
    EXPECT_EQ(S_FALSE, device->acquire()) << "already acquired";
    // Two events arrive before one poll, and only the last X value is kept; it comes back exactly
    // as written, with no scaling in this tree.
    tree.moveX(WHEEL, 1234);
    tree.moveX(WHEEL, 8191);
    EXPECT_EQ(DI_OK, device->poll());
    ASSERT_EQ(DI_OK, device->readState(state));
    EXPECT_EQ(8191, state.lX) << "the latest X event";
    tree.moveX(WHEEL, 100);
    ASSERT_EQ(DI_OK, device->readState(state));
    EXPECT_EQ(100, state.lX) << "without a poll before it, the read takes the node's events";
    // After unacquire, the device is back in the not-acquired state, so poll refuses again.
    EXPECT_EQ(DI_OK, device->unacquire());
    EXPECT_EQ(DIERR_NOTACQUIRED, device->poll());
}

namespace {

// What a real wheel's node says: a 10-bit axis, turned a little to the right.
bool tenBitAxisAt768(int, standin::AxisInfo& info)
{
    // Reports the axis standing at 768 in the range 0..1023 and returns success; the int argument
    // is ignored.
    info = standin::AxisInfo{768, 0, 1023};
    return true;
}

}  // namespace

// A real wheel's node gives its axis range and where it stands, so the
// status line shows the real X before the wheel is first moved, and every
// later event is scaled from that range.
TEST_F(LinuxHidProgramTest, TheXAxisStartsWhereTheWheelStandsAndIsScaledFromItsRange)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    // The third argument is the one the rescan case below sets to 60000. The fourth replaces how
    // the backend reads a node's axis range and position.
    LinuxHidControllers backend(tree.root(), diagnostics.file(), 500, tenBitAxisAt768);
    useBackend(backend);
    startAndRunFirstCycle();
    nextCycle();  // the first cycle acquires the wheel; this one reads it
    // 768 scaled from 0..1023 is 768 * 65535 / 1023 = 49199.3, so the line shows 49199 before any
    // event has arrived.
    EXPECT_NE(std::wstring::npos, statusText().find(L" X-axis: 49199 ")) << statusText().c_str();
    tree.moveX(WHEEL, 1023);
    nextCycle();
    // 1023 is the top of the range and gives 65535; 0 is the bottom and gives 0.
    EXPECT_NE(std::wstring::npos, statusText().find(L" X-axis: 65535 ")) << statusText().c_str();
    tree.moveX(WHEEL, 0);
    nextCycle();
    EXPECT_NE(std::wstring::npos, statusText().find(L" X-axis: 0 ")) << statusText().c_str();
    EXPECT_EQ(0, closeAndExit());
}

TEST(LinuxHid, LightsTheRpmLedsOfAG27AndAG29InProportionBetweenTheThresholds)
{
    // Lights go on at 4000, 4875, 5750, 6625 and 7500 rpm. The 3999 and 7499 cases test each edge,
    // and 5000 after 12000 shows lights going out again.
    const struct {
        float rpm;
        const char* lights;
    } cases[] = {
        {0.0f, "0 0 0 0 0"},        {3999.0f, "0 0 0 0 0"},    {4000.0f, "255 0 0 0 0"},
        {4874.0f, "255 0 0 0 0"},   {4875.0f, "255 255 0 0 0"}, {5750.0f, "255 255 255 0 0"},
        {6625.0f, "255 255 255 255 0"}, {7499.0f, "255 255 255 255 0"}, {7500.0f, "255 255 255 255 255"},
        {12000.0f, "255 255 255 255 255"}, {5000.0f, "255 255 0 0 0"},
    };
    // Both wheel ids drive five LEDs the same way. Lit lights read 255 in this tree, while the
    // default tree in the next case reads 1.
    for (const char* wheel : {WHEEL, G29}) {
        FakeTree tree;
        tree.addHid(wheel, "Racing Wheel", 5, GAME_CONTROLLER, true, 255);
        Diagnostics diagnostics;
        LinuxHidControllers backend(tree.root(), diagnostics.file());
        auto device = openFirst(backend);
        ASSERT_TRUE(device) << wheel;
        for (const auto& c : cases) {
            EXPECT_EQ(DI_OK, escape(*device, c.rpm)) << wheel;
            EXPECT_EQ(c.lights, tree.lights(wheel)) << wheel << " " << c.rpm;
        }
        std::vector<unsigned char> record = revLightRecord(5000.0f);
        // Only command 0 is accepted, and a record shorter than its 20 bytes is rejected.
        EXPECT_EQ(DIERR_UNSUPPORTED, device->escape(1, record.data(), 20, nullptr, 0)) << "only command 0";
        EXPECT_EQ(DIERR_INVALIDPARAM, device->escape(0, record.data(), 16, nullptr, 0));
        EXPECT_EQ("", diagnostics.text());
    }
}

TEST(LinuxHid, WritesALedFileOnlyWhenItsLightChanges)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());
    auto device = openFirst(backend);
    ASSERT_TRUE(device);

    // linuxLedWrites counts brightness-file writes across the whole process, so only differences
    // are compared.
    unsigned long before = standin::linuxLedWrites();
    // 5000 rpm lights two of the five; the first call writes all five files, lit or not.
    escape(*device, 5000.0f);
    EXPECT_EQ(5u, standin::linuxLedWrites() - before) << "the first time every light is set";
    before = standin::linuxLedWrites();
    escape(*device, 5100.0f);
    escape(*device, 5000.0f);
    EXPECT_EQ(0u, standin::linuxLedWrites() - before) << "the same two lights lit";
    before = standin::linuxLedWrites();
    // 7500 rpm lights the three that were still dark, so only those three files are written.
    escape(*device, 7500.0f);
    EXPECT_EQ(3u, standin::linuxLedWrites() - before) << "three more lights";
    EXPECT_EQ("1 1 1 1 1", tree.lights(WHEEL));
}

TEST(LinuxHid, AWheelWithoutRpmLedsIsToldOnceWithWhatWasLookedForAndTheLikelyCause)
{
    const struct {
        const char* hid;
        const char* driver;
        const char* cause;
    } cases[] = {
        {WHEEL, "hid-generic", "hid-generic"},
        {"0003:046D:C298.0003", "wheels", "046D:C298"},
        {G29, "wheels", "CONFIG_LEDS_CLASS"},
    };
    for (const auto& c : cases) {
        FakeTree tree;
        // The tree has no LEDs. Each driver binding leads to a different cause in the message:
        // hid-generic itself, the product id 046D:C298, or the kernel's LED class option.
        tree.addHid(c.hid, "Racing Wheel", 5, GAME_CONTROLLER, false);
        tree.bindTo(c.hid, c.driver);
        Diagnostics diagnostics;
        LinuxHidControllers backend(tree.root(), diagnostics.file(), 0);
        auto device = openFirst(backend);
        ASSERT_TRUE(device) << c.hid;
        // Both escapes return DIERR_UNSUPPORTED, but the note is expected only once.
        EXPECT_EQ(DIERR_UNSUPPORTED, escape(*device, 5000.0f)) << c.hid;
        EXPECT_EQ(DIERR_UNSUPPORTED, escape(*device, 6000.0f)) << c.hid;
        std::string told = diagnostics.text();
        EXPECT_NE(std::string::npos, told.find(std::string("/leds/") + c.hid + "::RPM1 to ::RPM5")) << told;
        EXPECT_NE(std::string::npos, told.find(c.cause)) << told;
        EXPECT_EQ(told.find("Tachglow:"), told.rfind("Tachglow:")) << "told once: " << told;
    }
}

TEST_F(LinuxHidProgramTest, AnUnpluggedWheelIsTakenUpAgainWhenItComesBackUnderANewName)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    // With 0 as the third argument the backend may look again on every cycle, so the returning
    // wheel is taken up on the very next one.
    LinuxHidControllers backend(tree.root(), diagnostics.file(), 0);
    useBackend(backend);
    // The X value is set before the first cycle, so it is read once the wheel is acquired.
    tree.moveX(WHEEL, 4000);

    runCycles(2);
    EXPECT_EQ(L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 4000 Acqs: 11 RPM: 5000", statusText());
    // 5000 rpm lies between 4875 and 5750, so two lights are lit.
    EXPECT_EQ("1 1 0 0 0", tree.lights(WHEEL));

    tree.unplug(WHEEL);
    // While the wheel is unplugged, each error field reads Input lost and X keeps its last value.
    for (int cycle = 0; cycle < 2; ++cycle) {
        nextCycle();
        EXPECT_EQ(L"Poll error: Input lost Acq error: Input lost Send RPM error: Input lost X-axis: 4000 Acqs: 11 "
                  L"RPM: 5000",
                  statusText());
    }

    const char* const back = "0003:046D:C29B.0008";
    // The same wheel returns under a new instance, .0008, and event node 6.
    tree.addHid(back, "G27 Racing Wheel", 6);
    tree.moveX(back, 300);
    nextCycle();
    EXPECT_EQ(L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 300 Acqs: 11 RPM: 5000", statusText());
    EXPECT_EQ("1 1 0 0 0", tree.lights(back));
    EXPECT_EQ(0, closeAndExit());
    world.reset();
    EXPECT_EQ("0 0 0 0 0", tree.lights(back));
}

TEST(LinuxHid, AnUnpluggedWheelLooksForItselfAtMostOnceARescanInterval)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    // 60000 puts the next look far past the end of this case, so neither acquire nor escape finds
    // the new wheel.
    LinuxHidControllers backend(tree.root(), diagnostics.file(), 60000);
    auto device = openFirst(backend);
    ASSERT_TRUE(device);
    ASSERT_EQ(DI_OK, device->acquire());
    tree.unplug(WHEEL);
    // poll is the first call to see that the node is gone.
    EXPECT_EQ(DIERR_INPUTLOST, device->poll());
    tree.addHid("0003:046D:C29B.0008", "G27 Racing Wheel", 6);
    EXPECT_EQ(DIERR_INPUTLOST, device->acquire()) << "not yet due to look";
    EXPECT_EQ(DIERR_INPUTLOST, escape(*device, 5000.0f));
    EXPECT_EQ("0 0 0 0 0", tree.lights("0003:046D:C29B.0008"));
}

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

// Ctrl+C twice, or SIGTERM while the program shuts down: the shutdown goes on and the lights go out.
TEST_F(LinuxHidProgramTest, StopSignalsAfterTheFirstLetTheShutdownPutTheLightsOut)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());
    useBackend(backend);
    runCycles(1);
    EXPECT_EQ("1 1 0 0 0", tree.lights(WHEEL));

    // Each stop signal reports that it was handled, even the third, which arrives after the
    // program has returned.
    EXPECT_TRUE(standin::handleStopSignal()) << "closes the window";
    EXPECT_TRUE(standin::handleStopSignal()) << "the second press";
    EXPECT_EQ(0, exitCode());
    EXPECT_TRUE(standin::handleStopSignal()) << "after WinMain returned, with no window left to close";
    world.reset();  // the end of the process
    EXPECT_EQ("0 0 0 0 0", tree.lights(WHEEL));
}

TEST(LinuxHid, NoPermissionToWriteTheLightsIsToldOnceWithTheFileAndKeyboardsAreNeverOpened)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    tree.addHid("0003:04D9:1702.0004", "USB Keyboard", 1, KEYBOARD, false);
    std::string blocked = tree.brightnessFile(WHEEL, 1);
    // Directories at 0755 and files at 0644 let another user walk and read the tree but write
    // nothing in it.
    for (auto& entry : fs::recursive_directory_iterator(tree.root()))
        chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    // One brightness file is made read-only; the message must name that exact path.
    chmod(blocked.c_str(), 0444);
    // A user outside the right group may read no keyboard: never opened, it is never mentioned.
    chmod((tree.root() + "/dev/input/event1").c_str(), 0600);
    std::string told = tree.root() + "/told.txt";
    // fopen creates the empty file, and 0666 then lets the child write to it after it drops to uid
    // 65534.
    fclose(fopen(told.c_str(), "w"));
    chmod(told.c_str(), 0666);

    // Root may write anything: the check runs as an ordinary user when it must.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As root, permission bits would not stop the writes, so the child first becomes uid and
        // gid 65534.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        // Each _exit code from 10 to 14 marks the step that failed, and the parent reads it back
        // as the exit status.
        FILE* out = fopen(told.c_str(), "w");
        if (!out)
            _exit(14);
        // Diagnostics go straight to the shared file, which the parent reads after the child ends.
        LinuxHidControllers backend(tree.root(), out);
        auto device = openFirst(backend);
        if (!device)
            _exit(11);
        // Both escapes must give E_ACCESSDENIED; the message itself is checked for a single
        // mention afterwards.
        if (escape(*device, 5000.0f) != E_ACCESSDENIED)
            _exit(12);
        if (escape(*device, 5000.0f) != E_ACCESSDENIED)
            _exit(13);
        fclose(out);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // Exit status 0 means every step in the child passed.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));

    std::ifstream file(told);
    std::stringstream text;
    text << file.rdbuf();
    std::string message = text.str();
    // The message names the blocked file and points to the udev rule.
    EXPECT_NE(std::string::npos, message.find(blocked)) << message;
    EXPECT_NE(std::string::npos, message.find("udev rule in the README")) << message;
    EXPECT_EQ(message.find("Tachglow:"), message.rfind("Tachglow:")) << "told once: " << message;
}

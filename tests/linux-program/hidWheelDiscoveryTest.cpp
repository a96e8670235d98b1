// Finding wheels on Linux: which HID devices are offered as game
// controllers, and what a user is told about a wheel in compatibility mode;
// against a fake sysfs and device tree that each case builds.
#include "fakeSysfs.h"
#include "linux/hidWheelDiscovery.h"
#include "wheelTestSupport.h"
#include "wheel/openWheel.h"

// Of the nine devices added, the three kept are the USB gamepad (bus 0003, event node, ABS_X) and
// the two wheels; the Bluetooth pad (bus 0005), the receiver, keyboard, mouse, button pad and axis
// set without X all drop out.
TEST(LinuxHid, ListsOnlyUsbGameControllersWithTheProductWordDirectInputWouldMake)
{
    FakeTree tree;
    tree.addHid("0005:046D:B01D.0001", "Bluetooth pad", 3);
    // Listed even with no LED folders, so the LEDs are not needed to be offered as a controller.
    tree.addHid("0003:046D:C21D.0002", "Gamepad", 4, GAME_CONTROLLER, false);
    // An event number of -1 leaves only the uevent: no input folder, capabilities or node.
    tree.addHid("0003:1234:5678.0003", "Receiver without input", -1);
    tree.addHid("0003:04D9:1702.0004", "USB Keyboard", 1, KEYBOARD, false);
    tree.addHid("0003:046D:C077.0005", "USB Optical Mouse", 2, MOUSE, false);
    tree.addHid("0003:0079:0011.0006", "Buttons without an axis", 6, BUTTONS_ONLY, false);
    // Its ev mask has EV_ABS, but its abs mask has no ABS_X bit, so EV_ABS alone does not qualify.
    tree.addHid("0003:0079:0012.000A", "Axes without X", 8, ABS_WITHOUT_X, false);
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    // Added after WHEEL, yet expected before it: the order below follows the product id (C21D,
    // C24F, C29B), not the order of addHid.
    tree.addHid(G29, "G29 Racing Wheel", 7);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());

    std::vector<standin::AttachedController> attached = backend.attached();
    ASSERT_EQ(3u, attached.size());
    // The product word packs the product id above the vendor: product C21D and vendor 046D give
    // 0xC21D046D.
    EXPECT_EQ(0xC21D046Du, attached[0].product.Data1);
    EXPECT_EQ(0xC24F046Du, attached[1].product.Data1);
    EXPECT_EQ(0xC29B046Du, attached[2].product.Data1);
    EXPECT_EQ(L"G27 Racing Wheel", attached[2].name);
    EXPECT_NE(attached[0].instance, attached[1].instance);
    EXPECT_NE(attached[1].instance, attached[2].instance);
    // None of the skipped devices is worth a message to the user.
    EXPECT_EQ("", diagnostics.text());
}

TEST_F(LinuxHidProgramTest, TheProgramFindsTheWheelByItsProductWord)
{
    FakeTree tree;
    tree.addHid("0003:046D:C21D.0002", "Gamepad", 4, GAME_CONTROLLER, false);
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());
    useBackend(backend);

    ASSERT_EQ(S_OK, openWheel(nullptr));
    // Controller 1 is the G27, the second listed after the gamepad, whose product word is the one
    // openWheel looks for.
    EXPECT_EQ(1, calls("SetDataFormat").at(0).controller) << "the wheel, not the gamepad";
    EXPECT_EQ(1u, calls("Release").size()) << "the gamepad's device object is released";
}

TEST_F(LinuxHidProgramTest, AWheelInCompatibilityModeIsNotTakenAndTheUserIsToldHowToSwitchIt)
{
    const char* const compatible = "0003:046D:C294.0004";
    FakeTree tree;
    tree.addHid(compatible, "Wheel in compatibility mode", 5);
    // The real_id names a G27, so the wheel is recognised even though its product id (C294) is not
    // the G27's.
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
    // The command carries the HID folder's path under the tree's root, so the user can paste it as
    // it stands.
    EXPECT_NE(std::string::npos, told.find("echo native | sudo tee " + tree.root() +
                                           "/sys/bus/hid/devices/0003:046D:C294.0004/alternate_modes\n"))
        << told;
    EXPECT_NE(std::string::npos, told.find("module parameter")) << told;
}

TEST(LinuxHid, NativeModeIsAdvisedOnlyForAWheelWhoseRealIdIsAG27OrAG29)
{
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
        // A compatibility-mode wheel is still listed as a controller; only the advice and the
        // taking depend on real_id.
        EXPECT_EQ(1u, backend.attached().size());
        // The second listing must not repeat the note, which the rfind check below proves.
        backend.attached();
        std::string told = diagnostics.text();
        // G27X is not advised, so the name before the colon must match exactly, not just by its
        // prefix.
        EXPECT_EQ(c.advised, told.find("echo native") != std::string::npos) << (c.realId ? c.realId : "none");
        EXPECT_EQ(told.find("Tachglow:"), told.rfind("Tachglow:")) << "at most once: " << told;
    }
}

// A wheel comes back under a new HID name; only its port path, or its
// serial when it has one, says it is the same wheel.
TEST(LinuxHid, TheSameWheelIsTheOneOnTheSamePortElseWithTheSameSerial)
{
    using linuxprogram::FoundController;
    // The vendor is fixed, so each case differs only in product, port path and serial.
    auto wheel = [](unsigned product, const char* phys, const char* serial) {
        FoundController found;
        found.vendor = 0x046D;
        found.product = product;
        found.physicalPath = phys;
        found.serial = serial;
        return found;
    };
    const struct {
        FoundController before, now;
        // The last case expects false: with neither a port path nor a serial, two wheels are not
        // taken as the same one.
        bool same;
    } cases[] = {
        {wheel(0xC29B, "usb-1-2/input0", ""), wheel(0xC29B, "usb-1-2/input0", ""), true},
        {wheel(0xC29B, "usb-1-2/input0", ""), wheel(0xC29B, "usb-1-3/input0", ""), false},  // an identical wheel
        {wheel(0xC29B, "usb-1-2/input0", "A1"), wheel(0xC29B, "usb-1-3/input0", "A1"), true},  // moved port
        {wheel(0xC29B, "usb-1-2/input0", "A1"), wheel(0xC29B, "usb-1-3/input0", "B2"), false},
        {wheel(0xC29B, "usb-1-2/input0", ""), wheel(0xC24F, "usb-1-2/input0", ""), false},  // another product
        {wheel(0xC29B, "", ""), wheel(0xC29B, "", ""), false},  // nothing to tell them apart by
    };
    // Indexed rather than range-based, so that a failure names its case.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(cases[i].same, linuxprogram::sameWheel(cases[i].before, cases[i].now)) << "case " << i;
}

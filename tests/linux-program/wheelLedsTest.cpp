// A wheel's rev lights on Linux: its LED class devices <hid>::RPM<n>,
// however many there are, written only when they change; what a user is told
// when there are none or they may not be written. Against a fake sysfs tree.
#include "fakeSysfs.h"
#include "linux/wheelLeds.h"
#include "wheelTestSupport.h"


#include <filesystem>

namespace fs = std::filesystem;

namespace {

// "1 1 0 0 ..." for `lit` of `count` lights at brightness 1.
std::string litOf(int lit, int count)
{
    std::string values;
    // Lights with an index below `lit` give "1" and the rest "0", joined by single spaces with
    // none in front; litOf(2, 4) gives "1 1 0 0" and litOf(0, 3) gives "0 0 0".
    for (int light = 0; light < count; ++light)
        values += std::string(light ? " " : "") + (light < lit ? "1" : "0");
    return values;
}

}  // namespace

TEST(LinuxHid, LightsTheRpmLedsOfAG27AG29AndG923InProportionBetweenTheThresholds)
{
    // Five lights between 4000 and 7500 rpm come on in steps of (7500 - 4000) / 4 = 875, at 4000,
    // 4875, 5750, 6625 and 7500, so 4874 still shows one light; the last case falls from 12000
    // back to 5000 to check that lights go out again.
    const struct {
        float rpm;
        const char* lights;
    } cases[] = {
        {0.0f, "0 0 0 0 0"},        {3999.0f, "0 0 0 0 0"},    {4000.0f, "255 0 0 0 0"},
        {4874.0f, "255 0 0 0 0"},   {4875.0f, "255 255 0 0 0"}, {5750.0f, "255 255 255 0 0"},
        {6625.0f, "255 255 255 255 0"}, {7499.0f, "255 255 255 255 0"}, {7500.0f, "255 255 255 255 255"},
        {12000.0f, "255 255 255 255 255"}, {5000.0f, "255 255 0 0 0"},
    };
    // Each wheel gets a fresh tree and backend, so no light left on by the previous wheel can
    // carry into its checks.
    for (const char* wheel : {WHEEL, G29, "0003:046D:C266.000B", "0003:046D:C267.000C"}) {
        FakeTree tree;
        // With 255 as the last argument, a lit light reads 255 here rather than the 1 that the
        // other tests' trees give.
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
        // The escape takes a command number, the record and its size; a well-formed record under
        // command 1 is refused as unsupported.
        EXPECT_EQ(DIERR_UNSUPPORTED, device->escape(1, record.data(), 20, nullptr, 0)) << "only command 0";
        // The same record given as 16 bytes instead of 20 is refused as an invalid parameter.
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

    // The write counter is shared by the whole test run, so only differences from a reading taken
    // just before are compared.
    unsigned long before = linuxprogram::linuxLedWrites();
    escape(*device, 5000.0f);
    EXPECT_EQ(5u, linuxprogram::linuxLedWrites() - before) << "the first time every light is set";
    before = linuxprogram::linuxLedWrites();
    // Both 5100 and 5000 lie between 4875 and 5749, which light two, so neither call changes any
    // light and nothing is written.
    escape(*device, 5100.0f);
    escape(*device, 5000.0f);
    EXPECT_EQ(0u, linuxprogram::linuxLedWrites() - before) << "the same two lights lit";
    before = linuxprogram::linuxLedWrites();
    // At 7500 only lights 3 to 5 change, so lights 1 and 2 are not written again.
    escape(*device, 7500.0f);
    EXPECT_EQ(3u, linuxprogram::linuxLedWrites() - before) << "three more lights";
    EXPECT_EQ("1 1 1 1 1", tree.lights(WHEEL));
}

// Nine or fifteen lights, as other wheels' drivers make them: spread over
// the range in equal steps, the first at the first-light speed, all at the red line.
TEST(LinuxHid, AnyNumberOfRpmLedsIsSpreadOverTheRange)
{
    const struct {
        int count;
        float rpm;
        int lit;
    } cases[] = {
        {9, 3999.0f, 0},  {9, 4000.0f, 1},  {9, 4437.0f, 1},  {9, 4438.0f, 2},  {9, 7062.0f, 7},
        {9, 7063.0f, 8},  {9, 7499.0f, 8},  {9, 7500.0f, 9},  {15, 3999.0f, 0}, {15, 4000.0f, 1},
        {15, 4249.0f, 1}, {15, 4250.0f, 2}, {15, 5750.0f, 8}, {15, 7499.0f, 14}, {15, 7500.0f, 15},
        {15, 9000.0f, 15},
    };
    // No LEDs come with the wheel here (the false argument); addLeds then makes exactly `count` of
    // them under a vendor id that is not the one used by the other wheels.
    for (int count : {9, 15}) {
        const std::string hid = "0003:0EB7:0E03.0004";
        FakeTree tree;
        tree.addHid(hid, "Wheel", 5, GAME_CONTROLLER, false);
        tree.addLeds(hid, count);
        Diagnostics diagnostics;
        LinuxHidControllers backend(tree.root(), diagnostics.file());
        auto device = openFirst(backend);
        ASSERT_TRUE(device);
        for (const auto& c : cases) {
            // One table holds both counts, and each run keeps only its own rows.
            if (c.count != count)
                continue;
            // For nine lights the step is 3500 / 8 = 437.5, so the second light comes on at 4437.5
            // (4437 lights one, 4438 two); for fifteen it is 3500 / 14 = 250, so 5750 = 4000 + 7 ×
            // 250 lights eight.
            EXPECT_EQ(DI_OK, escape(*device, c.rpm));
            EXPECT_EQ(litOf(c.lit, count), tree.lights(hid, count)) << count << " lights at " << c.rpm;
        }
        EXPECT_EQ("", diagnostics.text());
    }
}

// The kernel makes a wheel's LEDs a moment after its input node, as at every
// plug-in: they are looked for for a second before anything is said.
TEST(LinuxHid, LedsThatAppearAfterTheWheelIsTakenAreLitWithoutANotice)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5, GAME_CONTROLLER, false);
    Diagnostics diagnostics;
    TestDeviceCalls::reset();
    // Time comes from TestDeviceCalls::now, which moves only when the test adds to it.
    LinuxHidControllers backend(tree.root(), diagnostics.file(), 500, TestDeviceCalls::calls());
    auto device = openFirst(backend);
    ASSERT_TRUE(device);
    // No LED exists yet, so the escape is refused without any notice.
    EXPECT_EQ(DIERR_UNSUPPORTED, escape(*device, 7500.0f));
    TestDeviceCalls::now += 300;
    tree.addLeds(WHEEL, 3);  // registered one after another
    EXPECT_EQ(DI_OK, escape(*device, 7500.0f));
    EXPECT_EQ("1 1 1", tree.lights(WHEEL, 3));
    TestDeviceCalls::now += 300;
    tree.addLeds(WHEEL, 5);
    EXPECT_EQ(DI_OK, escape(*device, 7500.0f));
    EXPECT_EQ("1 1 1 1 1", tree.lights(WHEEL));
    // Well past the first second, the lights that came late are still driven and nothing has been
    // said.
    TestDeviceCalls::now += 2000;
    EXPECT_EQ(DI_OK, escape(*device, 5000.0f));
    EXPECT_EQ("1 1 0 0 0", tree.lights(WHEEL));
    EXPECT_EQ("", diagnostics.text());
}

TEST(LinuxHid, AWheelWithoutRpmLedsIsToldOnceAfterASecondWithWhatWasLookedForAndTheLikelyCause)
{
    const struct {
        const char* hid;
        const char* driver;
        const char* cause;
    } cases[] = {
        {WHEEL, "hid-generic", "hid-generic"},
        {"0003:046D:C298.0003", "wheels", "046D:C298"},
        {G29, "wheels", "CONFIG_LEDS_CLASS"},
        {"0003:046D:C266.0005", "wheels", "out-of-tree driver"},
    };
    for (const auto& c : cases) {
        FakeTree tree;
        tree.addHid(c.hid, "Racing Wheel", 5, GAME_CONTROLLER, false);
        tree.bindTo(c.hid, c.driver);
        Diagnostics diagnostics;
        TestDeviceCalls::reset();
        // Each case binds the wheel to a different driver, and the expected cause text in the
        // notice depends on that binding and the wheel's id.
        LinuxHidControllers backend(tree.root(), diagnostics.file(), 0, TestDeviceCalls::calls());
        auto device = openFirst(backend);
        ASSERT_TRUE(device) << c.hid;
        EXPECT_EQ(DIERR_UNSUPPORTED, escape(*device, 5000.0f)) << c.hid;
        // At 999 ms the search is still inside its one-second window, so nothing may be said yet.
        TestDeviceCalls::now += 999;
        EXPECT_EQ(DIERR_UNSUPPORTED, escape(*device, 5000.0f)) << c.hid;
        EXPECT_EQ("", diagnostics.text()) << "not within the first second";
        // Exactly 1000 ms after the first escape, the notice is due; the second call at the same
        // time checks that it is not repeated.
        TestDeviceCalls::now += 1;
        EXPECT_EQ(DIERR_UNSUPPORTED, escape(*device, 6000.0f)) << c.hid;
        EXPECT_EQ(DIERR_UNSUPPORTED, escape(*device, 6000.0f)) << c.hid;
        std::string told = diagnostics.text();
        // The notice names the first two LED paths it looked for and how long it looked.
        EXPECT_NE(std::string::npos, told.find(std::string("/leds/") + c.hid + "::RPM1, ::RPM2 and on for 1000 ms"))
            << told;
        EXPECT_NE(std::string::npos, told.find(c.cause)) << told;
        EXPECT_EQ(told.find("Tachglow:"), told.rfind("Tachglow:")) << "told once: " << told;
    }
}

TEST(LinuxHid, NoPermissionToWriteTheLightsIsToldOnceWithTheFileAndKeyboardsAreNeverOpened)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    tree.addHid("0003:04D9:1702.0004", "USB Keyboard", 1, KEYBOARD, false);
    std::string blocked = tree.brightnessFile(WHEEL, 1);
    // Every directory becomes 0755 and every file 0644, so another user can read the whole tree
    // but write none of it.
    for (auto& entry : fs::recursive_directory_iterator(tree.root()))
        chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    chmod(blocked.c_str(), 0444);
    // A user outside the right group may read no keyboard: never opened, it is never mentioned.
    chmod((tree.root() + "/dev/input/event1").c_str(), 0600);
    // The lambda runs as another user with `told` as its diagnostics; the exit codes 11, 12 and 13
    // tell which step failed.
    AsNobody run = runAsNobody(tree.root() + "/told.txt", [&](FILE* told) {
        LinuxHidControllers backend(tree.root(), told);
        auto device = openFirst(backend);
        if (!device)
            return 11;
        if (escape(*device, 5000.0f) != E_ACCESSDENIED)
            return 12;
        // A second denied write must not produce a second message, as the final check counts.
        if (escape(*device, 5000.0f) != E_ACCESSDENIED)
            return 13;
        return 0;
    });
    ASSERT_EQ(0, run.exitCode);

    const std::string& message = run.told;
    EXPECT_NE(std::string::npos, message.find(blocked)) << message;
    EXPECT_NE(std::string::npos, message.find("udev rule in the README")) << message;
    EXPECT_EQ(message.find("Tachglow:"), message.rfind("Tachglow:")) << "told once: " << message;
}

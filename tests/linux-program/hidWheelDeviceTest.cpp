// One opened wheel on Linux: its evdev node read for the X axis, the same
// wheel taken up again after an unplug, and the end of the process; against a
// fake sysfs and device tree that each case builds, with the device calls
// the case controls where a FIFO cannot act as a real node does.
#include "fakeSysfs.h"
#include "linux/evdevAxis.h"
#include "linux/hidWheelDevice.h"
#include "linux/hidWheelDiscovery.h"
#include "linux/stopSignals.h"
#include "wheelTestSupport.h"

#include <signal.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(LinuxHid, ScalesTheEvdevAxisRangeToDirectInputs)
{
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
        EXPECT_EQ(c.scaled, linuxprogram::scaleAxis(c.value, c.minimum, c.maximum))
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
    EXPECT_EQ(DIERR_NOTACQUIRED, device->poll());
    EXPECT_EQ(DIERR_NOTACQUIRED, device->readState(state));
    EXPECT_EQ(DI_OK, device->setCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND));
    EXPECT_EQ(DI_OK, device->acquire());
    EXPECT_EQ(S_FALSE, device->acquire()) << "already acquired";
    tree.moveX(WHEEL, 1234);
    tree.moveX(WHEEL, 8191);
    EXPECT_EQ(DI_OK, device->poll());
    ASSERT_EQ(DI_OK, device->readState(state));
    EXPECT_EQ(8191, state.lX) << "the latest X event";
    tree.moveX(WHEEL, 100);
    ASSERT_EQ(DI_OK, device->readState(state));
    EXPECT_EQ(100, state.lX) << "without a poll before it, the read takes the node's events";
    EXPECT_EQ(DI_OK, device->unacquire());
    EXPECT_EQ(DIERR_NOTACQUIRED, device->poll());
}

// A real wheel's node gives its axis range and where it stands, asked for
// ABS_X and nothing else, so the status line shows the real X before the
// wheel is first moved, and every later event is scaled from that range.
TEST_F(LinuxHidProgramTest, TheXAxisStartsWhereTheWheelStandsAndIsScaledFromItsRange)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    input_absinfo tenBitAt768 = {};
    tenBitAt768.value = 768;
    tenBitAt768.maximum = 1023;
    TestDeviceCalls::reset(true, tenBitAt768);
    LinuxHidControllers backend(tree.root(), diagnostics.file(), 500, TestDeviceCalls::calls());
    useBackend(backend);
    startAndRunFirstCycle();
    nextCycle();  // the first cycle acquires the wheel; this one reads it
    EXPECT_NE(std::wstring::npos, statusText().find(L" X-axis: 49199 ")) << statusText().c_str();
    ASSERT_EQ(1u, TestDeviceCalls::absRequests.size());
    EXPECT_EQ((unsigned long)EVIOCGABS(ABS_X), TestDeviceCalls::absRequests[0]);
    tree.moveX(WHEEL, 1023);
    nextCycle();
    EXPECT_NE(std::wstring::npos, statusText().find(L" X-axis: 65535 ")) << statusText().c_str();
    tree.moveX(WHEEL, 0);
    nextCycle();
    EXPECT_NE(std::wstring::npos, statusText().find(L" X-axis: 0 ")) << statusText().c_str();
    EXPECT_EQ(0, closeAndExit());
}

// After the kernel's buffer overran, the events up to the next SYN_REPORT
// are incomplete: the axis is asked afresh, not left where the last event put it.
TEST(LinuxHid, AfterSynDroppedTheXAxisIsAskedAfresh)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    input_absinfo axis = {};
    axis.maximum = 65535;
    TestDeviceCalls::reset(true, axis);
    LinuxHidControllers backend(tree.root(), diagnostics.file(), 500, TestDeviceCalls::calls());
    auto device = openFirst(backend);
    ASSERT_TRUE(device);
    ASSERT_EQ(DI_OK, device->acquire());
    DIJOYSTATE2 state = {};

    tree.moveX(WHEEL, 1000);
    tree.sendEvent(WHEEL, EV_SYN, SYN_REPORT, 0);
    ASSERT_EQ(DI_OK, device->readState(state));
    EXPECT_EQ(1000, state.lX);

    TestDeviceCalls::absAnswer.value = 40000;  // where the wheel stands after the overrun
    tree.sendEvent(WHEEL, EV_SYN, SYN_DROPPED, 0);
    tree.moveX(WHEEL, 2000);  // part of an incomplete frame
    ASSERT_EQ(DI_OK, device->readState(state));
    EXPECT_EQ(1000, state.lX) << "nothing taken until the frame ends";
    tree.sendEvent(WHEEL, EV_SYN, SYN_REPORT, 0);
    ASSERT_EQ(DI_OK, device->readState(state));
    EXPECT_EQ(40000, state.lX);
    EXPECT_EQ((unsigned long)EVIOCGABS(ABS_X), TestDeviceCalls::absRequests.back());

    tree.moveX(WHEEL, 3000);
    ASSERT_EQ(DI_OK, device->readState(state));
    EXPECT_EQ(3000, state.lX) << "events count again after it";
}

// Two identical wheels: the one in use is unplugged and plugged back into
// its port under a new HID name. The other one is never taken in its place.
TEST_F(LinuxHidProgramTest, AnUnpluggedWheelIsTakenUpAgainOnItsPortAndNeverAnIdenticalOne)
{
    const char* const other = "0003:046D:C29B.0003";
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    tree.setIdentity(WHEEL, "G27 Racing Wheel", "usb-0000:00:14.0-2/input0");
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file(), 0);
    useBackend(backend);
    tree.moveX(WHEEL, 4000);

    runCycles(2);
    EXPECT_EQ(L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 4000 Acqs: 11 RPM: 5000", statusText());
    EXPECT_EQ("1 1 0 0 0", tree.lights(WHEEL));
    tree.addHid(other, "G27 Racing Wheel", 3);  // plugged in later, into another port
    tree.setIdentity(other, "G27 Racing Wheel", "usb-0000:00:14.0-1/input0");

    tree.unplug(WHEEL);
    for (int cycle = 0; cycle < 2; ++cycle) {
        nextCycle();
        EXPECT_EQ(L"Poll error: Input lost Acq error: Input lost Send RPM error: Input lost X-axis: 4000 Acqs: 11 "
                  L"RPM: 5000",
                  statusText());
    }
    EXPECT_EQ("0 0 0 0 0", tree.lights(other)) << "the identical wheel on another port is not taken";

    const char* const back = "0003:046D:C29B.0008";
    tree.addHid(back, "G27 Racing Wheel", 6);
    tree.setIdentity(back, "G27 Racing Wheel", "usb-0000:00:14.0-2/input0");
    tree.moveX(back, 300);
    nextCycle();
    EXPECT_EQ(L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 300 Acqs: 11 RPM: 5000", statusText());
    EXPECT_EQ("1 1 0 0 0", tree.lights(back));
    EXPECT_EQ("0 0 0 0 0", tree.lights(other));
    EXPECT_EQ(0, closeAndExit());
    world.reset();
    EXPECT_EQ("0 0 0 0 0", tree.lights(back));
}

// On a real machine an unplugged wheel's open node does not end: its reads
// fail with ENODEV. That alone must show as "Input lost".
TEST_F(LinuxHidProgramTest, AReadThatFailsWithNoDeviceIsAnUnplugAndTheWheelComesBackOnReplug)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    tree.setIdentity(WHEEL, "G27 Racing Wheel", "usb-0000:00:14.0-2/input0");
    Diagnostics diagnostics;
    TestDeviceCalls::reset();
    LinuxHidControllers backend(tree.root(), diagnostics.file(), 0, TestDeviceCalls::calls());
    useBackend(backend);
    runCycles(2);
    EXPECT_EQ(L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 5000", statusText());

    tree.unplugLeavingTheNodeOpen(WHEEL);
    TestDeviceCalls::readsFailWithNoDevice = true;
    nextCycle();
    EXPECT_EQ(L"Poll error: Input lost Acq error: Input lost Send RPM error: Input lost X-axis: 0 Acqs: 11 "
              L"RPM: 5000",
              statusText());

    TestDeviceCalls::readsFailWithNoDevice = false;
    const char* const back = "0003:046D:C29B.0008";
    tree.addHid(back, "G27 Racing Wheel", 6);
    tree.setIdentity(back, "G27 Racing Wheel", "usb-0000:00:14.0-2/input0");
    nextCycle();
    EXPECT_EQ(L"Poll error: OK Acq error: OK Send RPM error: OK X-axis: 0 Acqs: 11 RPM: 5000", statusText());
    EXPECT_EQ("1 1 0 0 0", tree.lights(back));
    EXPECT_EQ(0, closeAndExit());
}

// While the wheel is gone sysfs is searched once a rescan interval, however
// many times the cycle asks to acquire it.
TEST(LinuxHid, AnUnpluggedWheelSearchesSysfsAtMostOnceARescanInterval)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    tree.setIdentity(WHEEL, "G27 Racing Wheel", "usb-0000:00:14.0-2/input0");
    Diagnostics diagnostics;
    TestDeviceCalls::reset();
    LinuxHidControllers backend(tree.root(), diagnostics.file(), 500, TestDeviceCalls::calls());
    auto device = openFirst(backend);
    ASSERT_TRUE(device);
    ASSERT_EQ(DI_OK, device->acquire());
    tree.unplug(WHEEL);
    EXPECT_EQ(DIERR_INPUTLOST, device->poll());

    unsigned long before = linuxprogram::controllerSearches();
    for (int cycle = 1; cycle <= 40; ++cycle) {  // 40 cycles of 50 ms: 2 seconds
        TestDeviceCalls::now += 50;
        for (int attempt = 0; attempt < 11; ++attempt)
            EXPECT_EQ(DIERR_INPUTLOST, device->acquire());
        EXPECT_EQ(DIERR_INPUTLOST, escape(*device, 5000.0f));
    }
    EXPECT_EQ(4u, linuxprogram::controllerSearches() - before) << "at 500, 1000, 1500 and 2000 ms";

    const char* const back = "0003:046D:C29B.0008";
    tree.addHid(back, "G27 Racing Wheel", 6);
    tree.setIdentity(back, "G27 Racing Wheel", "usb-0000:00:14.0-2/input0");
    TestDeviceCalls::now += 499;
    EXPECT_EQ(DIERR_INPUTLOST, device->acquire()) << "not yet due to look";
    TestDeviceCalls::now += 1;
    EXPECT_EQ(DI_OK, device->acquire());
    EXPECT_EQ(DI_OK, escape(*device, 5000.0f));
    EXPECT_EQ("1 1 0 0 0", tree.lights(back));
}

// A user who may write the LEDs but not read the evdev node (an SSH session,
// a second seat): the wheel is taken and lit, its X axis shows 0, and a note
// says why once.
TEST(LinuxHid, AWheelWhoseNodeMayNotBeReadIsStillLitWithTheXAxisAtZero)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    for (auto& entry : fs::recursive_directory_iterator(tree.root()))
        chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    for (int light = 1; light <= 5; ++light)
        chmod(tree.brightnessFile(WHEEL, light).c_str(), 0666);
    chmod(tree.eventNode(WHEEL).c_str(), 0600);
    TestDeviceCalls::reset();
    AsNobody run = runAsNobody(tree.root() + "/told.txt", [&](FILE* told) {
        LinuxHidControllers backend(tree.root(), told, 500, TestDeviceCalls::calls());
        auto device = openFirst(backend);
        if (!device)
            return 12;
        DIJOYSTATE2 state = {};
        state.lX = 12345;
        if (device->acquire() != DI_OK || device->poll() != DI_OK || device->readState(state) != DI_OK ||
            state.lX != 0)
            return 13;
        TestDeviceCalls::now += linuxprogram::LED_WAIT_MILLISECONDS;  // the note waits for udev's grace
        if (escape(*device, 5000.0f) != DI_OK || device->poll() != DI_OK)
            return 14;
        // Lit while it runs (the backend puts the lights out as it ends).
        return tree.lights(WHEEL) == "1 1 0 0 0" ? 0 : 15;
    });
    ASSERT_EQ(0, run.exitCode);

    const std::string& message = run.told;
    EXPECT_NE(std::string::npos, message.find("no permission to read " + tree.eventNode(WHEEL))) << message;
    EXPECT_NE(std::string::npos, message.find("X-axis 0")) << message;
    EXPECT_NE(std::string::npos, message.find("uaccess")) << message;
    EXPECT_EQ(message.find("Tachglow:"), message.rfind("Tachglow:")) << "told once: " << message;
}

// At a plug-in the node is root's alone for a moment before udev's uaccess
// ACL lets the session read it. A node that becomes readable after the wheel
// was taken is opened at the rescan pace, with no note; one that stays
// unreadable is told about once, when the LEDs' grace has passed.
TEST(LinuxHid, ANodeUnreadableWhenTheWheelIsTakenIsTriedAgainAndToldOnlyAfterTheGrace)
{
    for (bool becomesReadable : {true, false}) {
        FakeTree tree;
        tree.addHid(WHEEL, "G27 Racing Wheel", 5);
        for (auto& entry : fs::recursive_directory_iterator(tree.root()))
            chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
        for (int light = 1; light <= 5; ++light)
            chmod(tree.brightnessFile(WHEEL, light).c_str(), 0666);
        // The session's own node, shut for now: it opens it up as udev's ACL would.
        if (geteuid() == 0) {
            ASSERT_EQ(0, chown(tree.eventNode(WHEEL).c_str(), 65534, 65534));
        }
        chmod(tree.eventNode(WHEEL).c_str(), 0000);
        TestDeviceCalls::reset();
        AsNobody run = runAsNobody(tree.root() + "/told.txt", [&](FILE* told) {
            LinuxHidControllers backend(tree.root(), told, 500, TestDeviceCalls::calls());
            auto device = openFirst(backend);
            DIJOYSTATE2 state = {};
            if (!device || device->acquire() != DI_OK || device->readState(state) != DI_OK || state.lX != 0)
                return 12;
            if (becomesReadable && chmod(tree.eventNode(WHEEL).c_str(), 0600) != 0)
                return 13;
            tree.moveX(WHEEL, 300);
            TestDeviceCalls::now += 499;
            if (device->readState(state) != DI_OK || state.lX != 0)
                return 14;  // not yet due to try the node again
            TestDeviceCalls::now += 1;
            if (device->readState(state) != DI_OK || state.lX != (becomesReadable ? 300 : 0))
                return 15;
            fflush(told);
            if (ftell(told) != 0)
                return 16;  // nothing told within the grace
            for (int cycle = 0; cycle < 40; ++cycle) {
                TestDeviceCalls::now += 50;
                if (device->readState(state) != DI_OK || state.lX != (becomesReadable ? 300 : 0))
                    return 17;
            }
            return 0;
        });
        ASSERT_EQ(0, run.exitCode) << "becomes readable: " << becomesReadable;
        if (becomesReadable) {
            EXPECT_EQ("", run.told);
        } else {
            EXPECT_NE(std::string::npos, run.told.find("no permission to read " + tree.eventNode(WHEEL))) << run.told;
            EXPECT_EQ(run.told.find("Tachglow:"), run.told.rfind("Tachglow:")) << "told once: " << run.told;
        }
    }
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

    EXPECT_TRUE(linuxprogram::handleStopSignal(SIGINT)) << "closes the window";
    EXPECT_TRUE(linuxprogram::handleStopSignal(SIGINT)) << "the second press";
    EXPECT_EQ(0, exitCode());
    EXPECT_TRUE(linuxprogram::handleStopSignal(SIGINT)) << "after WinMain returned, with no window left to close";
    world.reset();  // the end of the process
    EXPECT_EQ("0 0 0 0 0", tree.lights(WHEEL));
}

// Two programs' device objects on one wheel, through DirectInput (each hold
// opens the file of its own, as two processes do): the second's exclusive
// Acquire is refused and its escape writes nothing; once the first is
// unacquired, its lights are out and the second's very next Acquire takes
// the wheel. One that takes the wheel again writes every light afresh: what
// another program left lit is put right.
TEST(LinuxHid, AnExclusiveAcquisitionHoldsTheWheelAgainstAnotherUntilItIsLetGo)
{
    FakeTree tree;
    tree.addHid(WHEEL, "G27 Racing Wheel", 5);
    Diagnostics diagnostics;
    LinuxHidControllers backend(tree.root(), diagnostics.file());
    standin::setControllerBackend(&backend);
    IDirectInput8W* input = nullptr;
    ASSERT_EQ(DI_OK, DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8W, (void**)&input, nullptr));
    GUID instance = backend.attached().at(0).instance;
    IDirectInputDevice8W* first = nullptr;
    IDirectInputDevice8W* second = nullptr;
    for (IDirectInputDevice8W** device : {&first, &second}) {
        ASSERT_EQ(DI_OK, input->CreateDevice(instance, device, nullptr));
        ASSERT_EQ(DI_OK, (*device)->SetDataFormat(&c_dfDIJoystick2));
        ASSERT_EQ(DI_OK, (*device)->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND));
    }
    auto light = [](IDirectInputDevice8W* device, float rpm) {
        std::vector<unsigned char> record = revLightRecord(rpm);
        DIEFFESCAPE request = {};
        request.dwSize = sizeof(request);
        request.lpvInBuffer = record.data();
        request.cbInBuffer = (DWORD)record.size();
        return device->Escape(&request);
    };

    EXPECT_EQ(DI_OK, second->Acquire());
    EXPECT_EQ(DI_OK, light(second, 5000.0f));
    EXPECT_EQ(DI_OK, second->Unacquire());
    EXPECT_EQ("0 0 0 0 0", tree.lights(WHEEL)) << "let go of, the lights are out";

    EXPECT_EQ(DI_OK, first->Acquire());
    EXPECT_EQ(DI_OK, light(first, 7500.0f));
    EXPECT_EQ(DIERR_OTHERAPPHASPRIO, second->Acquire());
    EXPECT_EQ(DIERR_OTHERAPPHASPRIO, second->Acquire());
    EXPECT_EQ(DIERR_NOTEXCLUSIVEACQUIRED, light(second, 4000.0f));
    EXPECT_EQ("1 1 1 1 1", tree.lights(WHEEL));
    std::string told = diagnostics.text();
    std::string note = "Tachglow: G27 Racing Wheel is in use by another program (process " +
                       std::to_string(getpid()) + "), which holds it exclusively";
    EXPECT_NE(std::string::npos, told.find(note)) << told;
    EXPECT_EQ(told.find(note), told.rfind(note)) << "told once:\n" << told;

    EXPECT_EQ(DI_OK, first->Unacquire());
    EXPECT_EQ("0 0 0 0 0", tree.lights(WHEEL));
    // As a program killed with its lights on leaves them.
    for (int n = 1; n <= 5; ++n)
        std::ofstream(tree.brightnessFile(WHEEL, n)) << "1\n";
    EXPECT_EQ(DI_OK, second->Acquire());
    EXPECT_EQ(DI_OK, light(second, 5000.0f));
    EXPECT_EQ("1 1 0 0 0", tree.lights(WHEEL));

    first->Release();
    second->Release();
    EXPECT_EQ("0 0 0 0 0", tree.lights(WHEEL)) << "the device that held the wheel puts its lights out as it ends";
    input->Release();
    standin::setControllerBackend(nullptr);
    EXPECT_TRUE(fs::exists(tree.root() + "/run-user/tachglow-wheel-046D-C29B-" + WHEEL + ".lock"))
        << "held by a file in the user's runtime folder, named for the wheel";
}

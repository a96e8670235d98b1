// Finding the G27 among the attached controllers, opening it, and each way
// that can fail.
#include "support/programFixture.h"
#include "wheel/openWheel.h"

using standin::ScriptedController;

namespace {

// Builds a scripted controller with the given product word; with createFails set, creating its
// device object fails, which the discovery test uses to see that the search moves on.
ScriptedController controller(DWORD product, bool createFails = false)
{
    ScriptedController c;
    c.productWord = product;
    c.createDeviceFails = createFails;
    return c;
}

// One point where opening can fail: the results the test world gives DirectInput8Create and
// EnumDevices, whether a wheel is attached, what its SetDataFormat and SetCooperativeLevel return,
// the message box expected, and what openWheel itself returns.
struct OpenFailure {
    const char* name;
    HRESULT directInput8Create;
    HRESULT enumDevices;
    bool attachWheel;
    HRESULT setDataFormat;
    HRESULT setCooperativeLevel;
    const wchar_t* text;
    const wchar_t* caption;
    HRESULT returned;
};

const HRESULT oldVersion = (HRESULT)0x8007047E;

// Each row makes exactly one step fail while the ones before it succeed. For errors from a call,
// the box shows the code as eight hex digits: E_INVALIDARG from SetDataFormat gives "80070057
// error setting data format".
const OpenFailure openFailures[] = {
    {"DirectInput creation", oldVersion, S_OK, true, S_OK, S_OK, L"Cannot initialize DirectInput. Error code 8007047E",
     L"DirectInput error", oldVersion},
    {"enumeration", S_OK, E_FAIL, true, S_OK, S_OK, L"Error when enumerating game devices.", L"DirectInput error",
     E_FAIL},
    {"no wheel", S_OK, S_OK, false, S_OK, S_OK,
     L"G27 wheel not found. Is the device connected and set to native mode?", L"G27 not found", E_FAIL},
    {"data format", S_OK, S_OK, true, E_INVALIDARG, S_OK, L"80070057 error setting data format",
     L"DirectInput error", E_INVALIDARG},
    {"cooperative level", S_OK, S_OK, true, S_OK, E_ACCESSDENIED, L"80070005 error setting cooperative level",
     L"DirectInput error", E_ACCESSDENIED},
};

}  // namespace

TEST_F(ProgramTest, EachOpeningFailureIsReportedAndEndsTheProgramWithEFail)
{
    for (const OpenFailure& failure : openFailures) {
        // Each row runs twice: once calling openWheel directly, to check its own result, and once
        // through the whole program, which ends with E_FAIL for every row.
        for (bool throughEntry : {false, true}) {
            SCOPED_TRACE(std::string(failure.name) + (throughEntry ? " (entry)" : " (openWheel)"));
            // A new process before each run, so the single message box counted below belongs to
            // this run alone.
            freshProcess();
            world->failures().directInput8Create = failure.directInput8Create;
            world->failures().enumDevices = failure.enumDevices;
            if (failure.attachWheel) {
                ScriptedController wheel = controller(G27_PRODUCT);
                wheel.setDataFormat = {failure.setDataFormat};
                wheel.setCooperativeLevel = {failure.setCooperativeLevel};
                world->attach(wheel);
            }

            if (throughEntry) {
                startProgram();
                EXPECT_EQ(E_FAIL, exitCode()) << "whatever openWheel returned";
            } else {
                EXPECT_EQ(failure.returned, openWheel(nullptr));
            }
            std::vector<standin::MessageBoxRecord> boxes = world->messageBoxes();
            ASSERT_EQ(1u, boxes.size());
            EXPECT_EQ(failure.text, boxes[0].text);
            EXPECT_EQ(failure.caption, boxes[0].caption);
            // The error box has no owner window, even when the program starts through its entry.
            EXPECT_EQ(nullptr, boxes[0].owner);
            EXPECT_EQ((UINT)MB_ICONERROR, boxes[0].type);
            EXPECT_EQ(nullptr, process.updateRun.lock) << "the lock is made only on success";
        }
    }
}

// Checks that the five calls come in order and checks their arguments. The instance is this
// module's handle, enumeration covers only attached game controllers, the format is
// c_dfDIJoystick2, and the cooperative level goes to the window passed in.
TEST_F(ProgramTest, OpensTheWheelWithTheCallsDirectInputExpects)
{
    attachWheel();
    HWND mainWindow = (HWND)0x4242;
    ASSERT_EQ(S_OK, openWheel(mainWindow));

    std::vector<std::string> expected = {"DirectInput8Create", "EnumDevices", "CreateDevice", "SetDataFormat",
                                         "SetCooperativeLevel"};
    EXPECT_EQ(expected, methods());
    // The indices below assume the call order checked just above: 0 creation, 1 enumeration, 3
    // SetDataFormat, 4 SetCooperativeLevel.
    auto all = world->directInputCalls();
    EXPECT_EQ(GetModuleHandleW(nullptr), all[0].instance);
    EXPECT_EQ(0x0800u, all[0].value);
    EXPECT_EQ(&IID_IDirectInput8W, all[0].pointer);
    EXPECT_EQ((DWORD)DI8DEVCLASS_GAMECTRL, all[1].value);
    EXPECT_EQ((DWORD)DIEDFL_ATTACHEDONLY, all[1].flags);
    EXPECT_EQ(&c_dfDIJoystick2, all[3].pointer);
    EXPECT_EQ(mainWindow, all[4].window);
    EXPECT_EQ(9u, all[4].flags) << "exclusive, background";
    EXPECT_TRUE(calls("Acquire").empty()) << "the wheel is left unacquired";
    EXPECT_NE(nullptr, process.updateRun.lock);
    EXPECT_TRUE(world->messageBoxes().empty());
}

TEST_F(ProgramTest, TheJoystickDataFormatDescribesTheWholeState)
{
    EXPECT_EQ(272u, c_dfDIJoystick2.dwDataSize);
    EXPECT_EQ(164u, c_dfDIJoystick2.dwNumObjs);
    EXPECT_EQ(sizeof(DIOBJECTDATAFORMAT), c_dfDIJoystick2.dwObjSize);
    // Every object's offset lies inside the 272-byte state, so no field is placed past the buffer
    // the data format describes.
    for (DWORD i = 0; i < c_dfDIJoystick2.dwNumObjs; ++i)
        EXPECT_LT(c_dfDIJoystick2.rgodf[i].dwOfs, 272u);
    EXPECT_EQ(0u, c_dfDIJoystick2.rgodf[0].dwOfs) << "the X axis comes first";
}

namespace {

// One discovery case: the controllers attached, in enumeration order, and then what must follow
// from them.
struct Discovery {
    const char* name;
    std::vector<ScriptedController> attached;
    bool found;
    int taken;  // controller whose device object is kept
    size_t devicesCreated;
    std::vector<int> released;
};

}  // namespace

TEST_F(ProgramTest, DiscoveryTakesTheFirstControllerWithAnAcceptedProductWord)
{
    // A device object is created for each controller up to the accepted one, and those with
    // another product are released. With "another product first" that means two creates,
    // controller 0 released and controller 1 taken. A wheel whose creation fails has nothing to
    // release, and the search goes on to the next one.
    const Discovery cases[] = {
        {"no controller", {}, false, -1, 0, {}},
        {"another product first", {controller(SOME_GAMEPAD), controller(G27_PRODUCT)}, true, 1, 2, {0}},
        {"the first product word", {controller(0xC29B046D)}, true, 0, 1, {}},
        {"the second product word", {controller(0xC298046D)}, true, 0, 1, {}},
        {"a near miss is not the wheel", {controller(0xC29A046D), controller(0xC29B046E)}, false, -1, 2, {0, 1}},
        {"two wheels", {controller(G27_PRODUCT), controller(OTHER_G27_PRODUCT)}, true, 0, 1, {}},
        {"a wheel that cannot be opened", {controller(G27_PRODUCT, true), controller(OTHER_G27_PRODUCT)}, true, 1, 2, {}},
        {"only a wheel that cannot be opened", {controller(G27_PRODUCT, true)}, false, -1, 1, {}},
    };
    for (const Discovery& d : cases) {
        SCOPED_TRACE(d.name);
        freshProcess();
        for (const auto& c : d.attached)
            world->attach(c);

        ResultCode result = openWheel(nullptr);

        EXPECT_EQ(d.found ? S_OK : E_FAIL, result);
        EXPECT_EQ(d.found ? 1 : 0, process.wheelFound);
        EXPECT_EQ(d.devicesCreated, calls("CreateDevice").size()) << "the enumeration stops at the wheel";
        std::vector<int> released;
        for (const auto& call : calls("Release"))
            released.push_back(call.controller);
        // Compared in order, so the release of every passed-over controller is checked, along with
        // its place in the sequence.
        EXPECT_EQ(d.released, released);
        if (d.found) {
            ASSERT_EQ(1u, calls("SetDataFormat").size());
            EXPECT_EQ(d.taken, calls("SetDataFormat")[0].controller);
            EXPECT_EQ(1u, world->liveDevices()) << "only the wheel's device object is kept";
        } else {
            // When no wheel is found, no device pointer is kept and no device object stays alive,
            // and the only box is the not-found one.
            EXPECT_EQ(nullptr, process.wheelDevice);
            EXPECT_EQ(0u, world->liveDevices());
            ASSERT_EQ(1u, world->messageBoxes().size());
            EXPECT_EQ(L"G27 not found", world->messageBoxes()[0].caption);
        }
    }
}

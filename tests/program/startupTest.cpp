// Start-up, the main window, the message loop and shutdown.
#include "app/mainWindow.h"
#include "app/updateThread.h"
#include "support/programFixture.h"
#include "telemetry/telemetryReceiver.h"

using standin::MessageBoxRecord;
using standin::WindowRecord;

namespace {

// One injected start-up failure: failRegistration fails class registration, failingClass names the
// class whose window creation fails (empty for none), and fatal tells whether the program must end
// with E_FAIL.
struct ShellFailure {
    const char* name;
    bool failRegistration;
    const wchar_t* failingClass;
    const wchar_t* text;
    bool ownedByMainWindow;
    bool fatal;
};

// Only the edit box's failure lets the program run on, and only its box has the main window as
// owner, since that window exists by then.
const ShellFailure shellFailures[] = {
    {"class registration", true, L"", L"Cannot register window class.", false, true},
    {"main window", false, L"TACHGLOW", L"Cannot create window.", false, true},
    {"edit box", false, L"EDIT", L"Could not create edit box.", true, false},
};

}  // namespace

TEST_F(ProgramTest, EachShellFailureIsReportedWithItsTextCaptionAndOwner)
{
    for (const ShellFailure& failure : shellFailures) {
        SCOPED_TRACE(failure.name);
        freshProcess();
        attachWheel();
        world->failures().registerClass = failure.failRegistration;
        world->failures().createWindowOfClass = failure.failingClass;
        startProgram();

        // A fatal failure ends the program before DirectInput or any thread. A non-fatal one runs
        // until the update thread reaches its sleep, with no status box to write to.
        if (failure.fatal) {
            EXPECT_EQ(E_FAIL, exitCode());
            EXPECT_TRUE(world->directInputCalls().empty()) << "the wheel is opened only after the window";
            EXPECT_TRUE(world->threads().empty());
        } else {
            ASSERT_TRUE(world->waitForSleeps(1));
            EXPECT_EQ(nullptr, process.statusBox);
            ASSERT_FALSE(world->threads().empty());
            EXPECT_EQ(nullptr, world->threads()[0].parameter) << "the update thread runs without a status box";
            // The program reaches its message loop, so it has to be closed before the boxes are
            // counted.
            EXPECT_EQ(0, closeAndExit());
        }
        // Every case shows exactly one error box with the "Error" caption and the error icon.
        std::vector<MessageBoxRecord> boxes = world->messageBoxes();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(failure.text, boxes[0].text);
        EXPECT_EQ(L"Error", boxes[0].caption);
        EXPECT_EQ((UINT)MB_ICONERROR, boxes[0].type);
        if (failure.ownedByMainWindow) {
            // One window only, because the edit box was never created.
            ASSERT_EQ(1u, world->windows().size());
            EXPECT_EQ(world->windows()[0].handle, boxes[0].owner);
        } else {
            EXPECT_EQ(nullptr, boxes[0].owner);
        }
    }
}

TEST_F(ProgramTest, RegistersTheWindowClassAsTheProgramExpects)
{
    attachWheel();
    startAndRunFirstCycle();

    std::vector<standin::WindowClassRecord> classes = world->windowClasses();
    ASSERT_EQ(1u, classes.size());
    const standin::WindowClassRecord& c = classes[0];
    EXPECT_EQ(L"TACHGLOW", c.name);
    EXPECT_EQ(0u, c.style);
    EXPECT_EQ(&mainWindowProcedure, c.procedure);
    EXPECT_EQ(0, c.classExtra);
    EXPECT_EQ(0, c.windowExtra);
    EXPECT_EQ(world->instance(), c.instance);
    EXPECT_EQ(LoadIconW(nullptr, IDI_APPLICATION), c.icon);
    EXPECT_EQ(LoadIconW(nullptr, IDI_APPLICATION), c.smallIcon);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), c.cursor);
    // COLOR_WINDOW + 1 is the Win32 way to name a system colour brush.
    EXPECT_EQ((HBRUSH)(COLOR_WINDOW + 1), c.background);
    EXPECT_EQ(nullptr, c.menuName);
}

TEST_F(ProgramTest, CreatesShowsAndUpdatesTheMainWindowWithItsStatusBox)
{
    attachWheel();
    startAndRunFirstCycle();

    std::vector<WindowRecord> windows = world->windows();
    ASSERT_EQ(2u, windows.size());
    const WindowRecord& main = windows[0];
    EXPECT_EQ(process.mainWindow, main.handle);
    EXPECT_EQ(L"TACHGLOW", main.className);
    EXPECT_EQ(L"Tachglow", main.text);
    // The window has been shown, so the visible bit is masked off before comparing it with the
    // creation style.
    EXPECT_EQ((DWORD)WS_OVERLAPPEDWINDOW, main.style & ~(DWORD)WS_VISIBLE);
    EXPECT_EQ((DWORD)WS_EX_CLIENTEDGE, main.exStyle);
    EXPECT_EQ(600, main.width);
    EXPECT_EQ(272, main.height);
    EXPECT_EQ(nullptr, main.parent);
    EXPECT_EQ(0, main.id);
    EXPECT_EQ(world->instance(), main.instance);
    EXPECT_EQ(SW_SHOWNORMAL, main.showCommand) << "the show command goes to ShowWindow";
    EXPECT_EQ(1, main.updates);

    const WindowRecord& box = windows[1];
    EXPECT_EQ(process.statusBox, box.handle);
    EXPECT_EQ(L"EDIT", box.className);
    EXPECT_EQ((DWORD)0x503000C4, box.style);
    EXPECT_EQ((DWORD)WS_EX_CLIENTEDGE, box.exStyle);
    EXPECT_EQ(0, box.x);
    EXPECT_EQ(0, box.y);
    EXPECT_EQ(584, box.width);
    EXPECT_EQ(240, box.height);
    EXPECT_EQ(process.mainWindow, box.parent);
    EXPECT_EQ(0x7F88, box.id);
    // The box's instance is compared with GetModuleHandleW(nullptr), while the main window's is
    // compared with world->instance().
    EXPECT_EQ(GetModuleHandleW(nullptr), box.instance);
    EXPECT_EQ(L"", box.createdWith) << "the box starts empty";
    EXPECT_EQ((HFONT)GetStockObject(DEFAULT_GUI_FONT), box.font);
    // The font is sent with a redraw flag of FALSE.
    EXPECT_FALSE(box.fontRedraw) << "the font is set without a redraw request";
    EXPECT_EQ(0, closeAndExit());
}

TEST_F(ProgramTest, ResizingTheMainWindowLeavesTheStatusBoxAlone)
{
    attachWheel();
    startAndRunFirstCycle();

    // A larger then a smaller size. The box keeps its creation rectangle after both, so no size
    // handling moves or stretches it.
    world->resizeWindow(process.mainWindow, 900, 500);
    world->resizeWindow(process.mainWindow, 200, 100);

    WindowRecord main = world->window(process.mainWindow);
    EXPECT_EQ(200, main.width);
    EXPECT_EQ(100, main.height);
    WindowRecord box = world->window(process.statusBox);
    EXPECT_EQ(0, box.x);
    EXPECT_EQ(0, box.y);
    EXPECT_EQ(584, box.width);
    EXPECT_EQ(240, box.height);
    EXPECT_EQ(0, closeAndExit());
}

TEST_F(ProgramTest, StartsTheUpdateThreadThenTheReceiverThread)
{
    attachWheel();
    startAndRunFirstCycle();

    // Threads are listed in creation order. The update thread receives the status box handle as
    // its parameter, and the receiver gets none.
    std::vector<standin::ThreadRecord> threads = world->threads();
    ASSERT_EQ(2u, threads.size());
    EXPECT_EQ(&updateThread, threads[0].start);
    EXPECT_EQ((LPVOID)process.statusBox, threads[0].parameter);
    EXPECT_EQ(&receiverThread, threads[1].start);
    EXPECT_EQ(nullptr, threads[1].parameter);
    for (const auto& thread : threads) {
        EXPECT_EQ(0u, thread.stackSize);
        EXPECT_EQ(0u, thread.flags);
    }
    EXPECT_EQ(0, closeAndExit());
}

TEST_F(ProgramTest, ClosingTheWindowEndsTheProgramWithoutWaitingForTheWorkers)
{
    attachWheel();
    // Worker threads live on after the entry returns, so the update thread can be seen still
    // parked once the program has exited.
    world->keepThreadsAfterExit(true);
    startAndRunFirstCycle();

    EXPECT_EQ(0, closeAndExit());
    EXPECT_EQ(0, process.updateRun.running);
    EXPECT_EQ(0, process.receiverRun.running);
    EXPECT_FALSE(IsWindow(process.mainWindow));
    EXPECT_FALSE(IsWindow(process.statusBox));

    // The shutdown's Unacquire is the main thread's last DirectInput call.
    std::vector<standin::DirectInputCall> all = world->directInputCalls();
    // The first DirectInput call, DirectInput8Create, is made by the main thread during start-up,
    // so its thread identifies the main thread.
    DWORD mainThread = all.front().thread;
    std::vector<std::string> onMainThread;
    for (const auto& call : all) {
        if (call.thread == mainThread)
            onMainThread.push_back(call.method);
    }
    ASSERT_FALSE(onMainThread.empty());
    EXPECT_EQ("Unacquire", onMainThread.back());
    // One Unacquire in the whole run: neither worker calls it.
    EXPECT_EQ(1u, calls("Unacquire").size());

    // The entry returned while the update thread was still parked in its sleep.
    EXPECT_FALSE(world->threads()[0].ended);
    // Lets the parked sleep return. The update thread then finds its flag cleared and returns 0.
    world->releaseSleep();
    ASSERT_TRUE(world->waitForThreadEnd(0));
    EXPECT_TRUE(world->threads()[0].returned) << "the update thread ends at its stop check";
    EXPECT_EQ(0u, world->threads()[0].exitCode);
}

TEST_F(ProgramTest, WithoutAReceiverTheShutdownClearsOnlyTheUpdateFlag)
{
    attachWheel();
    // Winsock start-up fails, so the receiver's lock is never created.
    world->failures().wsaStartup = WSASYSNOTREADY;
    startAndRunFirstCycle();

    EXPECT_EQ(nullptr, process.receiverRun.lock);
    EXPECT_EQ(2u, world->threads().size()) << "both threads start even without a receiver";
    EXPECT_EQ(0, closeAndExit());
    EXPECT_EQ(0, process.updateRun.running);
    // The receiver flag keeps its starting value of 1 because the shutdown only clears the update
    // flag.
    EXPECT_EQ(1, process.receiverRun.running);
}

TEST_F(ProgramTest, AFailedWheelEndsTheProgramBeforeAnyThreadOrLoop)
{
    // With no controller attached, enumeration finds no wheel and the program fails at that step.
    startProgram();  // no controller attached

    EXPECT_EQ(E_FAIL, exitCode());
    EXPECT_TRUE(world->threads().empty());
    ASSERT_EQ(1u, world->messageBoxes().size());
    EXPECT_EQ(L"G27 not found", world->messageBoxes()[0].caption);
    // Nothing is released on the way out: the window ends with the process.
    EXPECT_TRUE(IsWindow(process.mainWindow));
    EXPECT_TRUE(calls("Unacquire").empty());
}

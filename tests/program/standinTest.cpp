// The stand-in layer's behaviours that the program's logic relies on.
#include "testworld/testWorld.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Mutex the test creates already owned; the probe's main thread blocks on it until the test
// releases it.
HANDLE releasedByTest;
// Thread id recorded by the procedure when it handles WM_USER; 0 means not yet handled. It is
// atomic because the window's thread writes it and the test thread reads it.
std::atomic<DWORD> handledOn{0};
HWND target;

LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER) {
        handledOn = GetCurrentThreadId();
        // The sender gets wParam times 6, so the 7 sent below comes back as 42.
        return (LRESULT)wParam * 6;
    }
    if (message == WM_DESTROY) {
        // Posts the quit message with code 3. GetMessageW then returns 0 and the loop's last
        // message carries 3 in wParam, which the entry returns as the exit code.
        PostQuitMessage(3);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A main thread that makes a window, then is busy (in a wait that handles no
// messages) until the test lets it into its message loop.
int WINAPI busyThenLoop(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = recordingProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"PROBE";
    RegisterClassExW(&windowClass);
    CreateWindowExW(0, L"PROBE", L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, instance,
                             nullptr);
    WaitForSingleObject(releasedByTest, INFINITE);
    // The wait above took ownership, so it is given back before the loop starts.
    ReleaseMutex(releasedByTest);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return (int)message.wParam;
}

// -1 marks "no result yet", distinct from both 42 and the 0 a send to a destroyed window returns.
std::atomic<LRESULT> sendResult{-1};
std::atomic<bool> sendReturned{false};

DWORD WINAPI sendFromWorker(LPVOID)
{
    // Blocks until the window's own thread handles the message inside its message loop.
    sendResult = SendMessageW(target, WM_USER, 7, 0);
    sendReturned = true;
    return 0;
}

DWORD WINAPI sendAfterDestroy(LPVOID)
{
    sendResult = SendMessageW(target, WM_USER, 7, 0);
    return 0;
}

}  // namespace

TEST(StandinLayer, ACrossThreadSendIsHandledOnTheWindowsThreadInsideItsMessageLoop)
{
    standin::TestWorld world;
    handledOn = 0;
    sendReturned = false;
    // Created owned, so busyThenLoop's wait cannot succeed until the release further down.
    releasedByTest = CreateMutexW(nullptr, TRUE, nullptr);  // owned by the test
    world.keepThreadsAfterExit(true);
    world.start(busyThenLoop);
    ASSERT_TRUE(world.waitForWindows(1));
    target = world.windows()[0].handle;

    HANDLE worker = CreateThread(nullptr, 0, sendFromWorker, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, worker);
    // Once the send is recorded as pending, the checks below show it stays unhandled while the
    // main thread is only waiting.
    ASSERT_TRUE(world.waitForSentMessages(1));
    EXPECT_EQ(0u, handledOn.load()) << "nothing handles it while the main thread is busy";
    EXPECT_FALSE(sendReturned.load()) << "the sender waits";

    ReleaseMutex(releasedByTest);  // let the main thread reach GetMessageW
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker, INFINITE));
    EXPECT_EQ(42, sendResult.load()) << "the sender gets the procedure's result";
    std::vector<standin::ThreadRecord> threads = world.threads();
    // Only threads made by CreateThread are listed, so the single entry is the sending worker.
    ASSERT_EQ(1u, threads.size());
    EXPECT_NE(threads[0].id, handledOn.load()) << "not on the sending thread";
    EXPECT_EQ(world.window(target).thread, handledOn.load()) << "on the window's own thread";

    // Destroying the window reaches WM_DESTROY, which posts the quit code 3.
    world.closeWindow(target);
    int exitCode = 0;
    ASSERT_TRUE(world.waitForExit(exitCode));
    EXPECT_EQ(3, exitCode) << "GetMessageW ends the loop with the quit code";

    // Once the window is gone, a send returns 0 at once.
    sendResult = -1;
    worker = CreateThread(nullptr, 0, sendAfterDestroy, nullptr, 0, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker, INFINITE));
    EXPECT_EQ(0, sendResult.load());
}

TEST(StandinLayer, OnlyAWaitOnALiveMutexTakesIt)
{
    standin::TestWorld world;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_NE(nullptr, mutex);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, INFINITE));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex)) << "released twice: no longer the owner";

    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(nullptr, INFINITE)) << "a lock that was never created";
    ASSERT_TRUE(CloseHandle(mutex));
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(mutex, INFINITE)) << "a closed lock";
}

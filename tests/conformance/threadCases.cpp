// Threads as the program relies on them: a message sent from a worker to a
// window of the main thread, modal message boxes, and unnamed mutexes with
// waits without time limit, and the event that wakes the update cycle.
#include "fixtures.h"
#include "harness.h"
#include "tester.h"

#include <atomic>
#include <string>

using namespace conformance;

// The update thread sends the status line with WM_SETTEXT to the main
// thread's window. The send must be handled on the main thread, only while it
// takes messages in GetMessageW, with the sender blocked until then, and give
// the sender the procedure's answer.
CONFORMANCE_CASE(messages, sendFromAWorkerIsHandledInsideGetMessage)
{
    MainWindow main;
    if (!check(main.handle != nullptr, HERE, "the window was not made"))
        return;
    HWND window = main.handle;
    std::atomic<bool> aboutToSend{false}, returned{false};
    LRESULT answer = 0;
    Worker sender([&] {
        aboutToSend = true;
        answer = SendMessageW(window, askMessage, 7, 9);
        returned = true;
        PostMessageW(window, wakeMessage, 0, 0);
    }, HERE);

    check(waitUntil([&] { return aboutToSend.load(); }), HERE, "the worker did not start");
    // Give the worker time to enter its send. Were it slower, the check below
    // would still hold: the main thread takes no messages while it waits here.
    pause(200);
    check(!returned, HERE, "the send returned while the window's thread was not taking messages");
    expectEqual(0, (long long)record().of(askMessage).size(), HERE, "sent messages handled outside GetMessageW");

    MSG message = {};
    BOOL result = takeMessagesUntil(wakeMessage, message);
    expectEqual(1, result, HERE, "GetMessageW's result for the worker's post");
    sender.finish();
    std::vector<Heard> asked = record().of(askMessage);
    if (!expectEqual(1, (long long)asked.size(), HERE, "sent messages handled"))
        return;
    check(asked[0].thread == GetCurrentThreadId(), HERE, "the sent message was handled on the sender's thread");
    check(asked[0].insideGetMessage, HERE, "the sent message was handled outside GetMessageW");
    check(asked[0].wParam == 7 && asked[0].lParam == 9, HERE, "the sent message's parameters changed on the way");
    expectEqualHex(askAnswer, answer, HERE, "the sender's answer");
}

// The update thread goes on sending after the window is gone, at shutdown:
// a send to a destroyed window returns 0 at once, from any thread.
CONFORMANCE_CASE(messages, sendToADestroyedWindowReturnsZero)
{
    const char* rows[] = {"from the window's thread", "from a worker"};
    for (size_t i = 0; i < 2; ++i) {
        Row row(i, rows[i]);
        HWND window;
        {
            MainWindow main;
            window = main.handle;
        }
        if (!check(window != nullptr && !IsWindow(window), HERE, "no destroyed window to send to"))
            continue;
        record().heard.clear();
        std::atomic<LRESULT> answer{-1};
        if (i == 0) {
            answer = SendMessageW(window, askMessage, 0, 0);
        } else {
            Worker sender([&] { answer = SendMessageW(window, askMessage, 0, 0); }, HERE);
            check(sender.finish(), HERE, "the send to a destroyed window blocked its sender");
        }
        expectEqual(0, answer.load(), HERE, "SendMessageW's answer");
        expectEqual(0, (long long)record().of(askMessage).size(), HERE, "messages handled by the destroyed window");
    }
}

// The program's failures are told in modal boxes, from the main thread (owned
// by the main window) and from the receiver thread (no owner). The box's
// thread stays in MessageBoxW until the user presses OK; here the tester
// does that from the other thread.
CONFORMANCE_CASE(messageBoxes, blockItsThreadUntilDismissed)
{
    struct BoxRow {
        const char* label;
        bool onWorker;
        bool owned;
        const wchar_t* caption;
        const wchar_t* text;
    };
    const BoxRow rows[] = {
        {"on the window's thread, owned by its window", false, true, L"Error", L"Could not create edit box."},
        {"on a worker, with no owner", true, false, L"OutGauge Error", L"Could not bind socket"},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        const BoxRow& r = rows[i];
        Row row(i, r.label);
        MainWindow main;
        if (!check(main.handle != nullptr, HERE, "the window was not made"))
            continue;
        HWND owner = r.owned ? main.handle : nullptr;

        std::atomic<bool> dismissing{false}, returned{false};
        bool returnedAfterDismissal = false, blockedWhileShown = false, dismissed = false;
        int answer = 0;
        tester::SeenBox seen;
        auto show = [&] {
            answer = MessageBoxW(owner, r.text, r.caption, MB_ICONERROR);
            returnedAfterDismissal = dismissing;
            returned = true;
        };
        auto dismiss = [&] {
            seen = tester::findMessageBox(r.caption);
            blockedWhileShown = !returned;
            dismissing = true;
            dismissed = tester::dismissMessageBox(seen);
        };
        if (r.onWorker) {
            Worker boxThread(show, HERE);
            dismiss();
            check(boxThread.finish(), HERE, "MessageBoxW did not return after its box was dismissed");
        } else {
            Worker testerThread(dismiss, HERE);
            show();
            testerThread.finish();
        }

        if (!check(seen.found, HERE, "no message box \"%s\" was shown", narrow(r.caption).c_str()))
            continue;
        expectEqual(std::wstring(r.text), seen.text, HERE, "the box's text");
        check(seen.owner == owner, HERE, "the box's owner is not the one given");
        expectEqualHex(MB_ICONERROR | MB_OK, seen.type, HERE, "the box's icon and buttons");
        check(blockedWhileShown, HERE, "MessageBoxW returned while its box was shown");
        check(dismissed, HERE, "the box did not go away when its OK button was pressed");
        check(returnedAfterDismissal, HERE, "MessageBoxW returned before its box was dismissed");
        expectEqual(IDOK, answer, HERE, "MessageBoxW's answer");
    }
}

// The program's locks: made unowned and unnamed, taken with a wait without
// time limit, which a free mutex answers with WAIT_OBJECT_0.
CONFORMANCE_CASE(mutexes, unownedMutexIsTakenByAnyThread)
{
    HANDLE lock = CreateMutexW(nullptr, FALSE, nullptr);
    if (!check(lock != nullptr, HERE, "CreateMutexW failed, error %lu", (unsigned long)GetLastError()))
        return;
    DWORD workerWait = 0xDEAD;
    BOOL workerRelease = FALSE;
    Worker taker([&] {
        workerWait = WaitForSingleObject(lock, INFINITE);
        workerRelease = ReleaseMutex(lock);
    }, HERE);
    // Created owned, the worker would wait for ever: the main thread never releases it here.
    if (check(taker.finish(), HERE, "another thread could not take a mutex created unowned")) {
        expectEqualHex(WAIT_OBJECT_0, workerWait, HERE, "the worker's wait");
        expectEqual(TRUE, workerRelease, HERE, "the worker's release");
    }
    expectEqualHex(WAIT_OBJECT_0, WaitForSingleObject(lock, INFINITE), HERE, "the main thread's wait");
    expectEqual(TRUE, ReleaseMutex(lock), HERE, "the main thread's release");
    CloseHandle(lock);
}

// A lock whose set-up failed was never created: waiting on it, or on one
// closed, fails at once with WAIT_FAILED instead of blocking.
CONFORMANCE_CASE(mutexes, waitOnANullOrClosedHandleFails)
{
    HANDLE closed = CreateMutexW(nullptr, FALSE, nullptr);
    check(closed != nullptr && CloseHandle(closed), HERE, "no closed mutex to wait on");
    // Nothing is created between the close and the wait, so the handle's
    // number cannot have been given to another object.
    const HANDLE rows[] = {nullptr, closed};
    const char* labels[] = {"null", "closed"};
    for (size_t i = 0; i < 2; ++i) {
        Row row(i, labels[i]);
        SetLastError(0);
        expectEqualHex(WAIT_FAILED, WaitForSingleObject(rows[i], INFINITE), HERE, "the wait");
        expectEqual(ERROR_INVALID_HANDLE, GetLastError(), HERE, "the error");
    }
}

// Only the owner may release: ReleaseMutex by any other thread fails, and the
// mutex stays its owner's.
CONFORMANCE_CASE(mutexes, releaseByAThreadThatDoesNotOwnItFails)
{
    const char* rows[] = {"owned by another thread", "owned by no thread"};
    for (size_t i = 0; i < 2; ++i) {
        Row row(i, rows[i]);
        HANDLE lock = CreateMutexW(nullptr, FALSE, nullptr);
        if (!check(lock != nullptr, HERE, "CreateMutexW failed"))
            continue;
        bool ownedByMain = i == 0;
        if (ownedByMain)
            expectEqualHex(WAIT_OBJECT_0, WaitForSingleObject(lock, INFINITE), HERE, "the owner's wait");
        BOOL released = TRUE;
        DWORD error = 0;
        Worker other([&] {
            SetLastError(0);
            released = ReleaseMutex(lock);
            error = GetLastError();
        }, HERE);
        other.finish();
        expectEqual(FALSE, released, HERE, "ReleaseMutex by a thread that does not own it");
        expectEqual(ERROR_NOT_OWNER, error, HERE, "its error");
        if (ownedByMain)
            expectEqual(TRUE, ReleaseMutex(lock), HERE, "the owner's release after the failed one");
        CloseHandle(lock);
    }
}

// A mutex whose owner ended without releasing it goes to the next waiter as
// abandoned, not as taken normally: the program counts only WAIT_OBJECT_0.
CONFORMANCE_CASE(mutexes, ownerThatEndsAbandonsIt)
{
    HANDLE lock = CreateMutexW(nullptr, FALSE, nullptr);
    if (!check(lock != nullptr, HERE, "CreateMutexW failed"))
        return;
    DWORD workerWait = 0xDEAD;
    Worker owner([&] { workerWait = WaitForSingleObject(lock, INFINITE); }, HERE);
    owner.finish();
    expectEqualHex(WAIT_OBJECT_0, workerWait, HERE, "the owner's wait");
    expectEqualHex(WAIT_ABANDONED, WaitForSingleObject(lock, INFINITE), HERE, "the wait after the owner ended");
    expectEqual(TRUE, ReleaseMutex(lock), HERE, "the release by the new owner");
    expectEqualHex(WAIT_OBJECT_0, WaitForSingleObject(lock, INFINITE), HERE, "the next wait");
    ReleaseMutex(lock);
    CloseHandle(lock);
}

// --cycle's wake: an unnamed auto-reset event that the receiver sets at each
// sample. A set event wakes a thread waiting on it; each wait takes the
// signal, so two sets before a wait wake it once; a closed event cannot be set.
CONFORMANCE_CASE(events, anAutoResetEventWakesAWaitAndIsTakenByIt)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!check(event != nullptr, HERE, "CreateEventW failed, error %lu", (unsigned long)GetLastError()))
        return;
    expectEqualHex(WAIT_TIMEOUT, WaitForSingleObject(event, 0), HERE, "the wait on an event made unset");

    std::atomic<bool> aboutToWait{false};
    DWORD workerWait = 0xDEAD;
    Worker waiter([&] {
        aboutToWait = true;
        workerWait = WaitForSingleObject(event, INFINITE);
    }, HERE);
    check(waitUntil([&] { return aboutToWait.load(); }), HERE, "the worker did not start");
    pause(100);
    expectEqual(TRUE, SetEvent(event), HERE, "SetEvent");
    if (check(waiter.finish(), HERE, "SetEvent did not wake the thread waiting on the event"))
        expectEqualHex(WAIT_OBJECT_0, workerWait, HERE, "the woken wait");
    expectEqualHex(WAIT_TIMEOUT, WaitForSingleObject(event, 0), HERE, "the wait after the worker took the signal");

    expectEqual(TRUE, SetEvent(event), HERE, "the first SetEvent");
    expectEqual(TRUE, SetEvent(event), HERE, "SetEvent on an event already set");
    expectEqualHex(WAIT_OBJECT_0, WaitForSingleObject(event, 0), HERE, "the wait after two sets");
    expectEqualHex(WAIT_TIMEOUT, WaitForSingleObject(event, 0), HERE, "the second wait after two sets");

    expectEqual(TRUE, CloseHandle(event), HERE, "CloseHandle");
    SetLastError(0);
    expectEqual(FALSE, SetEvent(event), HERE, "SetEvent on the closed event");
    expectEqual(ERROR_INVALID_HANDLE, GetLastError(), HERE, "its error");
}

// The red-lines writers of two programs take one named mutex: every handle of
// the name is the one lock, so a thread holding it through one handle keeps
// a wait through another waiting until it lets go. (On the stand-in another
// process's handle is one more such handle: it locks the same file.)
CONFORMANCE_CASE(mutexes, aNamedMutexIsOneLockForEveryHandleOfItsName)
{
    HANDLE first = CreateMutexW(nullptr, FALSE, tester::namedMutexName);
    HANDLE second = CreateMutexW(nullptr, FALSE, tester::namedMutexName);
    if (!check(first && second, HERE, "CreateMutexW of a name failed, error %lu", (unsigned long)GetLastError()))
        return;
    std::atomic<int> held{0}, letGo{0};
    DWORD holderWait = 0xDEAD;
    Worker holder([&] {
        holderWait = WaitForSingleObject(first, INFINITE);
        held = 1;
        waitUntil([&] { return letGo.load() == 1; });
        ReleaseMutex(first);
    }, HERE);
    if (check(waitUntil([&] { return held.load() == 1; }), HERE, "the worker never took the mutex")) {
        expectEqualHex(WAIT_TIMEOUT, WaitForSingleObject(second, 200), HERE, "a wait through the other handle");
    }
    letGo = 1;
    holder.finish();
    expectEqualHex(WAIT_OBJECT_0, holderWait, HERE, "the worker's wait");
    expectEqualHex(WAIT_OBJECT_0, WaitForSingleObject(second, 5000), HERE, "the wait once it was let go");
    expectEqual(TRUE, ReleaseMutex(second), HERE, "the release");
    CloseHandle(first);
    CloseHandle(second);
}

#include "redlines/redLinesKeeper.h"

#include "redlines/redLinesFile.h"
#include "redlines/redLinesPath.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

const DWORD WRITER_PERIOD_MS = 100;

static_assert(RED_LINES_FILE_SIZE == RED_LINES_PATH_SIZE, "--red-lines takes what the file module can open");

// Shared by the update thread and the writer, under `lock`.
struct Handover {
    bool pending = false;
    LearnedCar cars[LEARNED_CARS];
    int carCount = 0;
    RedLinesProblem notice = {};
    bool noticeNew = false;
};

struct Keeper {
    bool offered = false;  // set before the threads start: the update cycle hands over snapshots
    bool active = false;   // the writer runs; the main thread's own
    bool rewritable = true;
    WCHAR path[RED_LINES_PATH_SIZE] = {};
    HANDLE lock = nullptr;
    HANDLE thread = nullptr;
    HANDLE updateThread = nullptr;  // the writer ends once it has ended
    Handover handover;
    // The update thread's own
    DWORD offeredChanges = 0;
    bool offeredOnce = false;
    DWORD lastOfferAt = 0;
    WCHAR shownNotice[sizeof(RedLinesProblem::text) / sizeof(WCHAR)] = {};
    bool showingNotice = false;
    DWORD noticeSince = 0;
    RedLinesTable table;  // the file's lines; the writer's once it runs
};

// From the heap, and only when red lines are kept: in the Windows build a
// static one would be written into the executable.
static Keeper* keeper = nullptr;

// Linux: standard error, at once. Windows: the status line shows it a few seconds.
static void tellUser(const RedLinesProblem& problem)
{
#ifdef _WIN32
    if (WaitForSingleObject(keeper->lock, INFINITE) == WAIT_OBJECT_0) {
        keeper->handover.notice = problem;
        keeper->handover.noticeNew = true;
        ReleaseMutex(keeper->lock);
    } else {
        memcpy(keeper->shownNotice, problem.text, sizeof(keeper->shownNotice));
    }
#else
    char text[sizeof(problem.text) / sizeof(WCHAR)];
    size_t i = 0;
    for (; problem.text[i] && i + 1 < sizeof(text); ++i)
        text[i] = problem.text[i] < 0x80 ? (char)problem.text[i] : '?';
    text[i] = 0;
    StandinNoteOnStandardError(text);
#endif
}

static int copyCars(LearnedCar (&cars)[LEARNED_CARS], const RedLineLearner& learner)
{
    int count = 0;
    for (int i = 0; i < learner.carCount && i < LEARNED_CARS; ++i) {
        const LearnedCar& car = learner.cars[i];
        // A car without a name (Forza's) cannot be told apart from another: nothing to keep.
        if (car.key.name[0] && car.key.source[0] && (car.topRpm > 0.0f || car.shiftRpm > 0.0f))
            cars[count++] = car;
    }
    return count;
}

// Wakes every 100 ms, or when the update thread has ended after its last offer.
static DWORD WINAPI redLinesWriter(LPVOID)
{
    bool failedOnce = false;
    for (;;) {
        // Not Sleep: this thread keeps no pace of the lights.
        bool running = WaitForSingleObject(keeper->updateThread, WRITER_PERIOD_MS) == WAIT_TIMEOUT;
        if (WaitForSingleObject(keeper->lock, INFINITE) != WAIT_OBJECT_0)
            return 0;
        bool write = keeper->handover.pending;
        if (write) {
            memcpy(keeper->table.cars, keeper->handover.cars, sizeof(LearnedCar) * keeper->handover.carCount);
            keeper->table.carCount = keeper->handover.carCount;
            keeper->handover.pending = false;
        }
        ReleaseMutex(keeper->lock);

        RedLinesProblem problem;
        if (write && !writeRedLinesFile(keeper->path, keeper->table, problem) && !failedOnce) {
            failedOnce = true;
            tellUser(problem);
        }
        if (!running)
            return 0;
    }
}

void startKeepingRedLines(const Options& options, RedLineLearner& learner)
{
    if (keeper) {
        keeper->~Keeper();
        free(keeper);
        keeper = nullptr;
    }
    if (options.range != RANGE_AUTO || options.redLinesNone)
        return;
    void* memory = calloc(1, sizeof(Keeper));
    if (!memory)
        return;  // nothing to read into: learning goes on in memory
    keeper = new (memory) Keeper;
    if (options.redLinesFile[0]) {
        memcpy(keeper->path, options.redLinesFile, sizeof(keeper->path));
    } else if (!defaultRedLinesPath(keeper->path)) {
        RedLinesProblem problem;
        wsprintfW(problem.text, L"Tachglow: no place for the red lines (APPDATA, XDG_STATE_HOME or HOME); "
                                L"learning goes on in memory");
        tellUser(problem);
        return;
    }
    keeper->lock = CreateMutexW(nullptr, FALSE, nullptr);
    RedLinesProblem problem;
    readRedLinesFile(keeper->path, keeper->table, keeper->rewritable, problem);
    if (problem.text[0])
        tellUser(problem);
    for (int i = 0; i < keeper->table.carCount; ++i)
        addKnownCar(learner, keeper->table.cars[i]);
    keeper->offeredChanges = learner.changes;
    keeper->offered = keeper->rewritable && keeper->lock;
}

void startRedLinesWriter(HANDLE updateThread)
{
    if (!keeper || !keeper->lock || !keeper->rewritable || !updateThread)
        return;
    keeper->updateThread = updateThread;
    keeper->thread = CreateThread(nullptr, 0, redLinesWriter, nullptr, 0, nullptr);
    keeper->active = keeper->thread != nullptr;
}

void offerRedLines(const RedLineLearner& learner, DWORD now, bool last)
{
    if (!keeper || !keeper->offered || learner.changes == keeper->offeredChanges)
        return;
    if (!last && keeper->offeredOnce && now - keeper->lastOfferAt < RED_LINES_WRITE_INTERVAL_MS)
        return;
    if (WaitForSingleObject(keeper->lock, last ? INFINITE : 0) != WAIT_OBJECT_0)
        return;
    keeper->handover.carCount = copyCars(keeper->handover.cars, learner);
    keeper->handover.pending = true;
    ReleaseMutex(keeper->lock);
    keeper->offeredChanges = learner.changes;
    keeper->offeredOnce = true;
    keeper->lastOfferAt = now;
}

void stopKeepingRedLines(DWORD milliseconds)
{
    if (keeper && keeper->active)
        WaitForSingleObject(keeper->thread, milliseconds);
}

const WCHAR* redLinesNotice(DWORD now)
{
    if (!keeper)
        return nullptr;
    if (keeper->lock && WaitForSingleObject(keeper->lock, 0) == WAIT_OBJECT_0) {
        if (keeper->handover.noticeNew) {
            memcpy(keeper->shownNotice, keeper->handover.notice.text, sizeof(keeper->shownNotice));
            keeper->handover.noticeNew = false;
            keeper->showingNotice = false;
        }
        ReleaseMutex(keeper->lock);
    }
    if (!keeper->shownNotice[0])
        return nullptr;
    if (!keeper->showingNotice) {
        keeper->showingNotice = true;
        keeper->noticeSince = now;
    }
    if (now - keeper->noticeSince >= RED_LINES_NOTICE_MS) {
        keeper->shownNotice[0] = 0;
        return nullptr;
    }
    return keeper->shownNotice;
}

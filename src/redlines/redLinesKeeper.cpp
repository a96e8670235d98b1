#include "redlines/redLinesKeeper.h"

#include "redlines/redLinesFile.h"
#include "redlines/redLinesPath.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

const DWORD WRITER_PERIOD_MS = 100;
const int RED_LINES_BUSY_TRIES = 10;  // waits of RED_LINES_MUTEX_WAIT_MS each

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
    // The writer's own: what it writes, and what this program last read or
    // wrote, so that the newer of ours and the file's wins in the merge.
    LearnedCar ours[LEARNED_CARS];
    int ourCount = 0;
    LearnedCar base[LEARNED_CARS];
    int baseCount = 0;
    HANDLE fileLock = nullptr;  // RED_LINES_MUTEX_NAME, shared with every other program that keeps red lines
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
    // UTF-8, as the path was given; anything that is no character becomes U+FFFD.
    char text[4 * sizeof(problem.text) / sizeof(WCHAR)];
    size_t n = 0;
    for (size_t i = 0; problem.text[i] && n + 5 < sizeof(text); ++i) {
        unsigned long c = (unsigned long)problem.text[i];
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            text[n++] = (char)c;
        } else if (c < 0x800) {
            text[n++] = (char)(0xC0 | c >> 6);
            text[n++] = (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text[n++] = (char)(0xE0 | c >> 12);
            text[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
            text[n++] = (char)(0x80 | (c & 0x3F));
        } else {
            text[n++] = (char)(0xF0 | c >> 18);
            text[n++] = (char)(0x80 | ((c >> 12) & 0x3F));
            text[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
            text[n++] = (char)(0x80 | (c & 0x3F));
        }
    }
    text[n] = 0;
    StandinNoteOnStandardError(text);
#endif
}

static int copyCars(LearnedCar (&cars)[LEARNED_CARS], const RedLineLearner& learner)
{
    int count = 0;
    for (int i = 0; i < learner.carCount && i < LEARNED_CARS; ++i) {
        const LearnedCar& car = learner.cars[i];
        // A car without a name (Forza's with no car number) cannot be told apart from another: nothing to keep.
        if (car.key.name[0] && car.key.source[0] && (car.topRpm > 0.0f || car.shiftRpm > 0.0f))
            cars[count++] = car;
    }
    return count;
}

// Wakes every 100 ms, or when the update thread has ended after its last offer.
static DWORD WINAPI redLinesWriter(LPVOID)
{
    bool failedOnce = false;
    bool unwritten = false;  // taken, but not yet in the file: tried again
    int busyTries = 0;       // in a row; a program that holds the file for ever is told of once
    bool failed = false;     // the last try could not write (a full disk, a folder in the way)
    DWORD failedAt = 0;      // then tried again after a write interval, and always at the end
    for (;;) {
        // Not Sleep: this thread keeps no pace of the lights.
        bool running = WaitForSingleObject(keeper->updateThread, WRITER_PERIOD_MS) == WAIT_TIMEOUT;
        if (WaitForSingleObject(keeper->lock, INFINITE) != WAIT_OBJECT_0)
            return 0;
        if (keeper->handover.pending) {
            memcpy(keeper->ours, keeper->handover.cars, sizeof(LearnedCar) * keeper->handover.carCount);
            keeper->ourCount = keeper->handover.carCount;
            keeper->handover.pending = false;
            unwritten = true;
        }
        ReleaseMutex(keeper->lock);

        // At the end, the other program is waited for once more, and no longer.
        bool due = !failed || !running || GetTickCount() - failedAt >= RED_LINES_WRITE_INTERVAL_MS;
        for (int tries = running ? 1 : 2; unwritten && due && tries > 0; --tries) {
            RedLinesProblem problem;
            bool busy = false;
            bool written = mergeIntoRedLinesFile(keeper->path, keeper->fileLock, keeper->table, keeper->ours,
                                                 keeper->ourCount, keeper->base, keeper->baseCount, busy, problem);
            if (busy) {
                if (++busyTries == RED_LINES_BUSY_TRIES && !failedOnce) {
                    failedOnce = true;
                    wsprintfW(problem.text, L"Tachglow: another program has held the red lines in %s for %d "
                                            L"seconds; it is tried again, and learning goes on in memory",
                              keeper->path, (int)(RED_LINES_BUSY_TRIES * RED_LINES_MUTEX_WAIT_MS / 1000));
                    tellUser(problem);
                }
                continue;
            }
            busyTries = 0;
            if (written) {
                unwritten = false;
                failed = false;
                memcpy(keeper->base, keeper->ours, sizeof(LearnedCar) * keeper->ourCount);
                keeper->baseCount = keeper->ourCount;
                continue;
            }
            // Kept, and written once the cause is gone: what was learned is never dropped.
            failed = true;
            failedAt = GetTickCount();
            if (!failedOnce && problem.text[0]) {
                failedOnce = true;
                tellUser(problem);
            }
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
    // Lines that cannot be read are told once, until they change.
    bool badLinesOnly = keeper->rewritable && keeper->table.badLines > 0;
    if (badLinesOnly && badLinesToldBefore(keeper->path, keeper->table.badLinesPrint))
        problem.text[0] = 0;
    if (problem.text[0])
        tellUser(problem);
    if (problem.text[0] && badLinesOnly)
        rememberBadLinesTold(keeper->path, keeper->table.badLinesPrint);
    else if (keeper->rewritable && keeper->table.badLines == 0)
        forgetBadLinesTold(keeper->path);  // mended: the same line written again is told again
    for (int i = 0; i < keeper->table.carCount; ++i)
        addKnownCar(learner, keeper->table.cars[i]);
    memcpy(keeper->base, keeper->table.cars, sizeof(LearnedCar) * keeper->table.carCount);
    keeper->baseCount = keeper->table.carCount;
    keeper->offeredChanges = learner.changes;
    keeper->offered = keeper->rewritable && keeper->lock;
}

void startRedLinesWriter(HANDLE updateThread)
{
    if (!keeper || !keeper->lock || !keeper->rewritable || !updateThread)
        return;
    keeper->updateThread = updateThread;
    keeper->fileLock = CreateMutexW(nullptr, FALSE, RED_LINES_MUTEX_NAME);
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

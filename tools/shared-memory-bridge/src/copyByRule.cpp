// The program's platform header first: it includes winsock2.h before windows.h.
#include "telemetry/sharedMemory/consistentCopy.h"

#include "copyByRule.h"

#include <cstring>

// COPY_TAKEN gives true. COPY_TORN and COPY_BUSY give false, and the caller skips that mapping
// this round. Any other outcome, including the starting COPY_TOO_SMALL that assettoStatic and
// lmuLock keep, leads to a plain copy and true.
bool copyByRule(CopyRule rule, const unsigned char* live, size_t size, unsigned char* snapshot,
                unsigned char* lmuLock, HANDLE lmuEvent)
{
    CopyOutcome outcome = COPY_TOO_SMALL;
    int32_t tick = 0;
    bool wakeWaiters = false;
    switch (rule) {
    case CopyRule::iracing:
        outcome = copyIRacing(live, size, snapshot, true, tick);
        break;
    case CopyRule::assettoPaged:
        outcome = copyAssetto(live, size, snapshot);
        break;
    case CopyRule::pcars2:
        outcome = copyPcars2(live, size, snapshot);
        break;
    case CopyRule::raceroom:
        outcome = copyRaceRoom(live, size, snapshot);
        break;
    case CopyRule::rfactor2:
        outcome = copyRFactor2(live, size, snapshot);
        break;
    case CopyRule::lmuData:
        // lmuLock is passed as a pointer to the lock word, and the event is set only when the copy
        // reports waiters and the event was opened.
        outcome = copyLmu(live, size, reinterpret_cast<volatile LONG*>(lmuLock), snapshot, true, wakeWaiters);
        if (wakeWaiters && lmuEvent) SetEvent(lmuEvent);
        break;
    case CopyRule::assettoStatic:  // written once per session: no counter to go by
    case CopyRule::lmuLock:
        break;
    }
    if (outcome == COPY_TAKEN) return true;
    if (outcome == COPY_TORN || outcome == COPY_BUSY) return false;
    memcpy(snapshot, live, size);
    return true;
}

/*
 * Clears the wait while the mappings are present, starts its clock at the first absent call, and
 * reports due once per wait after 5 s.
 */
#include "telemetry/mappingWait.h"

bool mappingWaitNoteDue(MappingWait& wait, bool present, DWORD now)
{
    if (present) {
        wait = MappingWait{};
        return false;
    }
    if (!wait.waiting) {
        wait.waiting = true;
        wait.since = now;
    }
    if (wait.told || (LONG)(now - wait.since) < (LONG)MAPPING_WAIT_NOTE_MS)
        return false;
    wait.told = true;
    return true;
}

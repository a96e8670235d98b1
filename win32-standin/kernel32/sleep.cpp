// Sleep: the host's for the program's threads when a host holds them, else nanosleep.
#include "core/platformState.h"

#include <time.h>

using namespace standin;

void Sleep(DWORD milliseconds)
{
    // A host may hold the program's threads in their sleeps; the host's own
    // threads sleep for real.
    if (PlatformHooks* host = hooks()) {
        std::unique_lock<std::mutex> held(platform().lock);
        if (currentThread().startedByLayer) {
            host->sleep(held, milliseconds);
            return;
        }
    }
    timespec duration = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
    while (nanosleep(&duration, &duration) != 0) {
    }
}

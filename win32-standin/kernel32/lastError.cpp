// GetLastError and SetLastError: one value per thread.
#include "win32-standin/platform.h"

namespace {
thread_local DWORD lastError = 0;
}  // namespace

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD error)
{
    lastError = error;
}

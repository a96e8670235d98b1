// GetLastError and SetLastError: one value per thread, and for the codes set
// from an errno, that errno (for FormatMessageW).
#include "core/systemError.h"
#include "win32-standin/platform.h"

namespace {
thread_local DWORD lastError = 0;
thread_local DWORD errnoCode = 0;
thread_local int errnoValue = 0;
}  // namespace

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD error)
{
    lastError = error;
}

namespace standin {

void setLastErrorFromErrno(DWORD code, int error)
{
    lastError = code;
    errnoCode = code;
    errnoValue = error;
}

int errnoBehind(DWORD code)
{
    return code != 0 && code == errnoCode ? errnoValue : 0;
}

}  // namespace standin

// The C library's error behind a Win32 error code the layer set, so that
// FormatMessageW can give the system's own words for it (strerror's).
#pragma once

#include "win32-standin/basetypes.h"

namespace standin {

// SetLastError(code), remembering on this thread that `error` (an errno) caused it.
void setLastErrorFromErrno(DWORD code, int error);

// The errno behind `code` when the last one set from an errno on this thread
// was that code, or 0.
int errnoBehind(DWORD code);

}  // namespace standin

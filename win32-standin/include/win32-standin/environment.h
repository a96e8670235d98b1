// KERNEL32: the process's environment variables.
#pragma once

#include "win32-standin/basetypes.h"

#define ERROR_ENVVAR_NOT_FOUND 203L

// The value's length without the end when it fits `size`; the size needed
// (with the end) when it does not; 0 with ERROR_ENVVAR_NOT_FOUND when unset.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR value, DWORD size);

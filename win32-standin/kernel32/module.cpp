// GetModuleHandleW: the program's own module, the only one there is.
#include "win32-standin/platform.h"

namespace {
// Where a Windows executable is usually loaded.
HINSTANCE const programModule = (HINSTANCE)0x400000;
}  // namespace

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    if (moduleName)
        return nullptr;
    return programModule;
}

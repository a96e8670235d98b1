// The environment, read from the process's own (getenv).
#include "core/platformState.h"
#include "core/utf8Text.h"

#include <cstdlib>

using namespace standin;

// Returns the value's length without its closing zero, or the buffer size needed when `size` is
// too small; 0 when the variable is missing.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR value, DWORD size)
{
    const char* found = getenv(utf8FromWide(name).c_str());
    if (!found) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    std::wstring wide = wideFromUtf8(found);
    // For example, "abc" with size 3 needs 4, so 4 is returned and nothing is written.
    if (wide.size() + 1 > size)
        return (DWORD)wide.size() + 1;
    wide.copy(value, wide.size());
    value[wide.size()] = 0;
    return (DWORD)wide.size();
}

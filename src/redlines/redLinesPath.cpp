/*
 * Joins an environment variable's value with a fixed suffix into the default path; on Linux HOME
 * is tried when XDG_STATE_HOME gives nothing.
 */
#include "redlines/redLinesPath.h"

#include <cwchar>

// The variable's value followed by `rest`; false when unset, empty or too long.
static bool pathFrom(const WCHAR* variable, const WCHAR* rest, WCHAR (&path)[RED_LINES_PATH_SIZE])
{
    WCHAR value[RED_LINES_PATH_SIZE];
    DWORD length = GetEnvironmentVariableW(variable, value, RED_LINES_PATH_SIZE);
    // Zero means unset or empty, a value too big for the buffer returns the size it needs, and the
    // sum must leave room for the terminator.
    if (length == 0 || length >= RED_LINES_PATH_SIZE || length + wcslen(rest) >= RED_LINES_PATH_SIZE)
        return false;
    wsprintfW(path, L"%s%s", value, rest);
    return true;
}

bool defaultRedLinesPath(WCHAR (&path)[RED_LINES_PATH_SIZE])
{
#ifdef _WIN32
    return pathFrom(L"APPDATA", L"\\Tachglow\\red-lines.txt", path);
#else
    return pathFrom(L"XDG_STATE_HOME", L"/tachglow/red-lines", path) ||
           pathFrom(L"HOME", L"/.local/state/tachglow/red-lines", path);
#endif
}

// FormatMessageW for the system's own words about an error code: on Linux the
// C library's (strerror) for the errno behind the code, or for the errno that
// stands for it; like Windows's texts it ends with "\r\n".
#include "core/systemError.h"
#include "core/utf8Text.h"
#include "win32-standin/platform.h"

#include <cerrno>
#include <cstring>
#include <string>

using namespace standin;

namespace {

// The errno each code the layer gives stands for, when no errno was recorded with it.
int errnoFor(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
        return ENOMEM;
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
        return EIO;
    case ERROR_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    default:
        return 0;
    }
}

}  // namespace

DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, void*)
{
    if (flags != (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS) || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int error = errnoBehind(messageId);
    if (error == 0)
        error = errnoFor(messageId);
    if (error == 0) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    char words[256];
    // The GNU strerror_r: thread-safe, and it returns the text (maybe not in `words`).
    std::wstring text = wideFromUtf8(strerror_r(error, words, sizeof(words))) + L"\r\n";
    if (text.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return (DWORD)text.size();
}

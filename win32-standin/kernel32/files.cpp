// Files and folders on the Linux file system, with Windows's results: errno
// translated to the ERROR_* codes through one table; what it does not map is
// the call's own fault code (ERROR_READ_FAULT, ERROR_WRITE_FAULT) or
// ERROR_ACCESS_DENIED.
#include "core/platformState.h"
#include "core/systemError.h"
#include "core/utf8Text.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace standin;

namespace {

DWORD errorFromErrno(int error, DWORD otherwise)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOSPC:
        return ERROR_DISK_FULL;
    default:
        return otherwise;
    }
}

BOOL failWith(int error, DWORD otherwise)
{
    setLastErrorFromErrno(errorFromErrno(error, otherwise), error);
    return FALSE;
}

// Whether the folder that holds `path` is there: a file missing from a folder
// that is there is not found, one in a folder that is missing has no path.
bool folderOfExists(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return true;
    std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat status;
    return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The descriptor of an open file's handle, or -1.
int fileOf(HANDLE file)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    auto found = p.handles.find(file);
    if (found == p.handles.end() || found->second->kind != KernelObject::File)
        return -1;
    return found->second->fd;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD creation, DWORD, HANDLE)
{
    int flags = O_CLOEXEC;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
        flags |= O_RDWR;
    else if (access & GENERIC_WRITE)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (creation == CREATE_ALWAYS)
        flags |= O_CREAT | O_TRUNC;
    else if (creation != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string name = utf8FromWide(path);
    // Not blocking: Windows opens a file at once, where open(2) of a named pipe
    // waits for its other end. Only a regular file is taken (below).
    int fd = open(name.c_str(), flags | O_NONBLOCK, 0666);
    if (fd < 0) {
        // Windows answers a missing folder on the way differently from a missing file.
        int error = errno;
        failWith(error, ERROR_ACCESS_DENIED);
        if (error == ENOENT && (creation == CREATE_ALWAYS || !folderOfExists(name)))
            SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // A folder, a named pipe or a device is no file to read or write here.
    struct stat status = {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        setLastErrorFromErrno(ERROR_ACCESS_DENIED, S_ISDIR(status.st_mode) ? EISDIR : EACCES);
        return INVALID_HANDLE_VALUE;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    auto object = std::make_shared<KernelObject>();
    object->kind = KernelObject::File;
    object->fd = fd;
    HANDLE handle = (HANDLE)(p.nextHandle += 4);
    p.handles[handle] = object;
    return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, OVERLAPPED*)
{
    if (read)
        *read = 0;
    int fd = fileOf(file);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ssize_t got;
    do
        got = ::read(fd, buffer, size);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return failWith(errno, ERROR_READ_FAULT);
    if (read)
        *read = (DWORD)got;
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, OVERLAPPED*)
{
    if (written)
        *written = 0;
    int fd = fileOf(file);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Windows writes a file's bytes whole or fails; write(2) may take part of them.
    DWORD done = 0;
    while (done < size) {
        ssize_t put = ::write(fd, (const char*)buffer + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (written)
                *written = done;
            return failWith(put < 0 ? errno : ENOSPC, ERROR_WRITE_FAULT);
        }
        done += (DWORD)put;
    }
    if (written)
        *written = done;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    int fd = fileOf(file);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (fsync(fd) != 0)
        return failWith(errno, ERROR_WRITE_FAULT);
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR replacement, DWORD flags)
{
    std::string from = utf8FromWide(existing);
    std::string to = utf8FromWide(replacement);
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && access(to.c_str(), F_OK) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // rename(2) replaces the old name in one step: a reader sees the old file or the new one.
    if (rename(from.c_str(), to.c_str()) != 0)
        return failWith(errno, ERROR_ACCESS_DENIED);
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES*)
{
    if (mkdir(utf8FromWide(path).c_str(), 0777) != 0) {
        int error = errno;
        failWith(error, ERROR_ACCESS_DENIED);
        if (error == ENOENT)
            SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path)
{
    if (unlink(utf8FromWide(path).c_str()) != 0)
        return failWith(errno, ERROR_ACCESS_DENIED);
    return TRUE;
}

#include "redlines/redLinesFile.h"

#include <cstdlib>

// Windows takes a slash as well as a backslash in a path a user types.
static bool isSeparator(WCHAR c)
{
#ifdef _WIN32
    return c == L'\\' || c == L'/';
#else
    return c == L'/';
#endif
}

// The file's bytes as read, one more than is ever taken so that a larger file is told.
const DWORD READ_BUFFER_SIZE = RED_LINES_LARGEST_FILE + 1;
// The kept lines, the comment and every car's line.
const DWORD WRITE_BUFFER_SIZE = RED_LINES_LARGEST_FILE + LEARNED_CARS * 320 + 1024;

// The buffers come from the heap, and only while they are used: in the
// Windows build a static one would be written into the executable.
const DWORD NO_MEMORY = 8;  // ERROR_NOT_ENOUGH_MEMORY

// Not rewritten either: what is in it may be the user's.
static bool failRead(RedLinesProblem& problem, const WCHAR* path, DWORD error, bool& rewritable)
{
    rewritable = false;
    wsprintfW(problem.text, L"Tachglow: cannot read the red lines in %s (error %lu); learning goes on, and the "
                            L"file is left as it is", path, error);
    return false;
}

bool readRedLinesFile(const WCHAR* path, RedLinesTable& table, bool& rewritable, RedLinesProblem& problem)
{
    problem.text[0] = 0;
    rewritable = true;
    readRedLinesText("", 0, table);
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return true;
        return failRead(problem, path, error, rewritable);
    }
    char* readBuffer = (char*)malloc(READ_BUFFER_SIZE);
    if (!readBuffer) {
        CloseHandle(file);
        return failRead(problem, path, NO_MEMORY, rewritable);
    }
    DWORD length = 0;
    DWORD error = 0;
    bool read = true;
    while (read && length < READ_BUFFER_SIZE) {
        DWORD got = 0;
        read = ReadFile(file, readBuffer + length, READ_BUFFER_SIZE - length, &got, nullptr) != 0;
        error = GetLastError();
        if (got == 0)
            break;
        length += got;
    }
    CloseHandle(file);
    if (!read) {
        free(readBuffer);
        return failRead(problem, path, error, rewritable);
    }
    if (length > RED_LINES_LARGEST_FILE) {
        // Read as far as the last whole line within the limit, and never rewritten.
        rewritable = false;
        length = RED_LINES_LARGEST_FILE;
        while (length && readBuffer[length - 1] != '\n')
            --length;
    }
    readRedLinesText(readBuffer, length, table);
    free(readBuffer);
    if (!rewritable)
        wsprintfW(problem.text, L"Tachglow: %s is larger than 1 MB: its first 1 MB is read, and it is never "
                                L"rewritten, so nothing in it is lost", path);
    else if (table.badLines)
        wsprintfW(problem.text, L"Tachglow: in %s, line %d cannot be read; it is kept as it is (lines that "
                                L"cannot be read: %d)", path, table.firstBadLine, table.badLines);
    return true;
}

// Makes every folder on the way to the file that does not exist yet.
static void makeFolders(const WCHAR* path)
{
    WCHAR folder[RED_LINES_PATH_SIZE];
    for (int i = 0; path[i] && i < RED_LINES_PATH_SIZE - 1; ++i) {
        if (isSeparator(path[i]) && i > 0 && path[i - 1] != L':' && !isSeparator(path[i - 1])) {
            folder[i] = 0;
            CreateDirectoryW(folder, nullptr);  // one that exists answers ERROR_ALREADY_EXISTS
        }
        folder[i] = path[i];
    }
}

static bool failWrite(RedLinesProblem& problem, const WCHAR* path, DWORD error)
{
    wsprintfW(problem.text, L"Tachglow: cannot write the red lines to %s (error %lu); learning goes on in "
                            L"memory", path, error);
    return false;
}

bool writeRedLinesFile(const WCHAR* path, const RedLinesTable& table, RedLinesProblem& problem)
{
    problem.text[0] = 0;
    char* writeBuffer = (char*)malloc(WRITE_BUFFER_SIZE);
    if (!writeBuffer)
        return failWrite(problem, path, NO_MEMORY);
    DWORD length = formatRedLinesText(table, writeBuffer, WRITE_BUFFER_SIZE);
    WCHAR newPath[RED_LINES_PATH_SIZE + 8];
    wsprintfW(newPath, L"%s.new", path);
    makeFolders(path);
    HANDLE file = CreateFileW(newPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        free(writeBuffer);
        return failWrite(problem, path, GetLastError());
    }
    DWORD written = 0;
    bool whole = length > 0 && WriteFile(file, writeBuffer, length, &written, nullptr) && written == length;
    // On the disk before the rename, so that a power cut cannot leave the new name on an empty file.
    whole = whole && FlushFileBuffers(file);
    DWORD error = GetLastError();
    CloseHandle(file);
    free(writeBuffer);
    if (whole && MoveFileExW(newPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = whole ? GetLastError() : error;
    DeleteFileW(newPath);
    return failWrite(problem, path, error);
}

#include "redlines/redLinesFile.h"

#include "status/systemErrorText.h"

#include <cstdlib>
#include <cstring>

// Windows takes a slash as well as a backslash in a path a user types.
static bool isSeparator(WCHAR c)
{
#ifdef _WIN32
    return c == L'\\' || c == L'/';
#else
    return c == L'/';
#endif
}

// The buffers come from the heap, and only while they are used: in the
// Windows build a static one would be written into the executable.
const DWORD NO_MEMORY = 8;  // ERROR_NOT_ENOUGH_MEMORY

// Not rewritten either: what is in it may be the user's.
static bool failRead(RedLinesProblem& problem, const WCHAR* path, DWORD error, bool& rewritable)
{
    rewritable = false;
    WCHAR cause[SYSTEM_ERROR_TEXT_SIZE];
    describeSystemError(error, cause);
    wsprintfW(problem.text, L"Tachglow: cannot read the red lines in %s: %s; learning goes on, and the file is left "
                            L"as it is", path, cause);
    return false;
}

bool readRedLinesFile(const WCHAR* path, RedLinesTable& table, bool& rewritable, RedLinesProblem& problem)
{
    problem.text[0] = 0;
    rewritable = true;
    readRedLinesText("", 0, table);
    // Shared for deletion too: another program's rename of its new file over
    // this one must not fail because this program is reading it.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return true;
        return failRead(problem, path, error, rewritable);
    }
    // One byte more than is ever taken, so that a larger file is told.
    const DWORD bufferSize = RED_LINES_LARGEST_FILE + 1;
    char* readBuffer = (char*)malloc(bufferSize);
    if (!readBuffer) {
        CloseHandle(file);
        return failRead(problem, path, NO_MEMORY, rewritable);
    }
    DWORD length = 0;
    DWORD error = 0;
    bool read = true;
    while (read && length < bufferSize) {
        DWORD got = 0;
        read = ReadFile(file, readBuffer + length, bufferSize - length, &got, nullptr) != 0;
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
    bool kept = readRedLinesText(readBuffer, length, table);
    free(readBuffer);
    if (!kept)
        return failRead(problem, path, NO_MEMORY, rewritable);
    if (!rewritable)
        wsprintfW(problem.text, L"Tachglow: %s is larger than 16 MB: its first 16 MB are read, and it is never "
                                L"rewritten, so nothing in it is lost", path);
    else if (table.badLines)
        wsprintfW(problem.text, L"Tachglow: in %s, line %d: %S; it is kept as it is (lines that cannot be read: %d)",
                  path, table.firstBadLine, table.firstProblem, table.badLines);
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
    WCHAR cause[SYSTEM_ERROR_TEXT_SIZE];
    describeSystemError(error, cause);
    wsprintfW(problem.text, L"Tachglow: cannot write the red lines to %s: %s; learning goes on in memory", path,
              cause);
    return false;
}

bool writeRedLinesFile(const WCHAR* path, const RedLinesTable& table, RedLinesProblem& problem)
{
    problem.text[0] = 0;
    DWORD size = redLinesTextSize(table);
    char* writeBuffer = (char*)malloc(size);
    if (!writeBuffer)
        return failWrite(problem, path, NO_MEMORY);
    DWORD length = formatRedLinesText(table, writeBuffer, size);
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

bool mergeIntoRedLinesFile(const WCHAR* path, HANDLE fileLock, RedLinesTable& table, const LearnedCar* ours,
                           int ourCount, const LearnedCar* base, int baseCount, bool& busy, RedLinesProblem& problem)
{
    busy = false;
    problem.text[0] = 0;
    if (fileLock) {
        DWORD waited = WaitForSingleObject(fileLock, RED_LINES_MUTEX_WAIT_MS);
        if (waited == WAIT_TIMEOUT) {
            busy = true;
            return false;
        }
        // A program that ended while it held the lock (WAIT_ABANDONED) left
        // the old file or the new one whole: go on. A lock that fails: go on without it.
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
            fileLock = nullptr;
    }
    // A file grown past the limit since is left as it is; the problem says so.
    bool rewritable = true;
    bool written = false;
    if (readRedLinesFile(path, table, rewritable, problem) && rewritable) {
        int left = mergeRedLines(table, ours, ourCount, base, baseCount);
        written = writeRedLinesFile(path, table, problem);
        // Cars that found no room are said, and tried again: never dropped in silence.
        if (written && left > 0) {
            wsprintfW(problem.text, L"Tachglow: the red lines in %s hold %d cars already; %d learned here are not in it",
                      path, LEARNED_CARS, left);
            written = false;
        }
    }
    if (fileLock)
        ReleaseMutex(fileLock);
    return written;
}

// PATH.told, or false when it would not fit.
static bool toldPath(const WCHAR* path, WCHAR (&told)[RED_LINES_PATH_SIZE + 8])
{
    int length = 0;
    while (path[length] && length < RED_LINES_PATH_SIZE)
        ++length;
    if (length >= RED_LINES_PATH_SIZE)
        return false;
    wsprintfW(told, L"%s.told", path);
    return true;
}

static void printText(DWORD print, char (&text)[10])
{
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i)
        text[i] = hex[(print >> (28 - 4 * i)) & 15];
    text[8] = '\n';
    text[9] = 0;
}

bool badLinesToldBefore(const WCHAR* path, DWORD print)
{
    WCHAR told[RED_LINES_PATH_SIZE + 8];
    if (!toldPath(path, told))
        return false;
    HANDLE file = CreateFileW(told, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char seen[16] = {};
    DWORD got = 0;
    bool read = ReadFile(file, seen, sizeof(seen) - 1, &got, nullptr) != 0;
    CloseHandle(file);
    char expected[10];
    printText(print, expected);
    return read && got == 9 && memcmp(seen, expected, 9) == 0;
}

void rememberBadLinesTold(const WCHAR* path, DWORD print)
{
    WCHAR told[RED_LINES_PATH_SIZE + 8];
    if (!toldPath(path, told))
        return;
    HANDLE file = CreateFileW(told, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;  // told again at the next start, which is all that is lost
    char text[10];
    printText(print, text);
    DWORD written = 0;
    WriteFile(file, text, 9, &written, nullptr);
    CloseHandle(file);
}

void forgetBadLinesTold(const WCHAR* path)
{
    WCHAR told[RED_LINES_PATH_SIZE + 8];
    if (toldPath(path, told))
        DeleteFileW(told);  // none there: nothing to do
}

// Files, folders and the environment as the red-lines file uses them: what a
// missing file or folder answers, a file written whole, flushed and renamed
// over the old one, and a variable read into a buffer too small and one large
// enough. Relative paths, in the folder the run starts in; '/' is a separator
// on both.
#include "harness.h"

#include "platform.h"

#include <string>

using namespace conformance;

namespace {

const wchar_t* const folder = L"conformance-files";
const wchar_t* const file = L"conformance-files/red-lines";
const wchar_t* const newFile = L"conformance-files/red-lines.new";

// Opens with CREATE_ALWAYS and no sharing, so an existing file is emptied and nothing else can
// open it meanwhile. Every step still runs after an earlier one fails, because `&& ok` keeps the
// earlier result, so the handle is always closed once opened. Returns true only if the write, its
// byte count, the flush and the close all succeeded.
bool writeWhole(const wchar_t* path, const std::string& text, Location where)
{
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!check(h != INVALID_HANDLE_VALUE, where, "CreateFileW to write failed with %lu", GetLastError()))
        return false;
    DWORD written = 0;
    bool ok = check(WriteFile(h, text.data(), (DWORD)text.size(), &written, nullptr) != 0, where, "WriteFile failed");
    ok = expectEqual((long long)text.size(), written, where, "bytes written") && ok;
    ok = check(FlushFileBuffers(h) != 0, where, "FlushFileBuffers failed with %lu", GetLastError()) && ok;
    return check(CloseHandle(h) != 0, where, "CloseHandle of a file failed") && ok;
}

// Returns an empty string, already reported, when the file cannot be opened. A ReadFile failure
// ends the loop with what was read so far.
std::string readWhole(const wchar_t* path, Location where)
{
    std::string text;
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!check(h != INVALID_HANDLE_VALUE, where, "CreateFileW to read failed with %lu", GetLastError()))
        return text;
    // The first file's 24 bytes, for example, come as reads of 7, 7, 7 and 3, then a read of 0
    // ends the loop.
    char buffer[7];  // smaller than the text, so that reading goes on until 0 bytes come
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(h);
    return text;
}

}  // namespace

CONFORMANCE_CASE(files, aMissingFileOrFolderIsToldApart)
{
    // Clears the error first, so a code left from earlier cannot make the next check pass.
    SetLastError(0);
    HANDLE h = CreateFileW(L"conformance-files-none", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Both opens check ERROR_FILE_NOT_FOUND: the folder in the path is there, only the file is
    // missing.
    check(h == INVALID_HANDLE_VALUE, HERE, "a missing file was opened");
    expectEqual(ERROR_FILE_NOT_FOUND, GetLastError(), HERE, "opening a missing file");
    h = CreateFileW(L"./conformance-files-none", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    check(h == INVALID_HANDLE_VALUE, HERE, "a missing file was opened");
    expectEqual(ERROR_FILE_NOT_FOUND, GetLastError(), HERE, "opening a missing file in a folder that is there");
    // A first run's red-lines file: neither it nor its folder is there yet.
    h = CreateFileW(L"conformance-folder-none/red-lines", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    check(h == INVALID_HANDLE_VALUE, HERE, "a file in a missing folder was opened");
    // With a folder in the path missing, reading, making a file and making a folder all answer
    // ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND.
    expectEqual(ERROR_PATH_NOT_FOUND, GetLastError(), HERE, "opening a file in a missing folder");
    h = CreateFileW(L"conformance-folder-none/red-lines", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    check(h == INVALID_HANDLE_VALUE, HERE, "a file was made in a missing folder");
    expectEqual(ERROR_PATH_NOT_FOUND, GetLastError(), HERE, "making a file in a missing folder");
    check(!CreateDirectoryW(L"conformance-folder-none/inner", nullptr), HERE, "a folder was made in a missing one");
    expectEqual(ERROR_PATH_NOT_FOUND, GetLastError(), HERE, "making a folder in a missing one");
    check(!DeleteFileW(L"conformance-files-none"), HERE, "a missing file was deleted");
    expectEqual(ERROR_FILE_NOT_FOUND, GetLastError(), HERE, "deleting a missing file");
}

CONFORMANCE_CASE(files, aNewFileRenamedOverTheOldOneReplacesItWhole)
{
    // The result is ignored so that either state, folder there or not, leaves the folder there for
    // what follows.
    CreateDirectoryW(folder, nullptr);  // left from an earlier run, or made now
    check(!CreateDirectoryW(folder, nullptr), HERE, "a folder was made twice");
    expectEqual(ERROR_ALREADY_EXISTS, GetLastError(), HERE, "making a folder that exists");

    // Either write failing ends the case, leaving whatever files were made for the next run's
    // CREATE_ALWAYS to overwrite.
    if (!writeWhole(file, "outgauge \"XRT\" top=7600\n", HERE) ||
        !writeWhole(newFile, "outgauge \"XRT\" top=7700\noutgauge \"FBM\" top=9200\n", HERE))
        return;
    // Without MOVEFILE_REPLACE_EXISTING the rename must fail and leave the old file's text
    // unchanged, checked by reading it back.
    check(!MoveFileExW(newFile, file, 0), HERE, "a rename without MOVEFILE_REPLACE_EXISTING replaced a file");
    expectEqual(ERROR_ALREADY_EXISTS, GetLastError(), HERE, "renaming onto a file without replacing");
    expectEqual(std::string("outgauge \"XRT\" top=7600\n"), readWhole(file, HERE), HERE, "the old file");

    // MOVEFILE_WRITE_THROUGH makes the call return only once the move is written to disk. After it
    // the file holds the new two lines whole, and the new file's name no longer opens.
    check(MoveFileExW(newFile, file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0, HERE,
          "MoveFileExW failed with %lu", GetLastError());
    expectEqual(std::string("outgauge \"XRT\" top=7700\noutgauge \"FBM\" top=9200\n"), readWhole(file, HERE),
                HERE, "the file after the rename");
    HANDLE gone = CreateFileW(newFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    check(gone == INVALID_HANDLE_VALUE, HERE, "the new file's name is still there");

    // A handle once closed reads nothing.
    HANDLE h = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(h);
    char byte;
    DWORD got = 0;
    check(!ReadFile(h, &byte, 1, &got, nullptr), HERE, "a closed handle was read");
    // The failed read must answer ERROR_INVALID_HANDLE, nothing else.
    expectEqual(ERROR_INVALID_HANDLE, GetLastError(), HERE, "reading a closed handle");
    // Only the file is removed; the folder stays, which the next run's first CreateDirectoryW
    // accepts.
    check(DeleteFileW(file) != 0, HERE, "DeleteFileW failed with %lu", GetLastError());
}

CONFORMANCE_CASE(environment, aVariableIsReadIntoABufferLargeEnough)
{
    WCHAR value[4096];
    SetLastError(0);
    // An unset variable answers 0 with ERROR_ENVVAR_NOT_FOUND.
    expectEqual(0, GetEnvironmentVariableW(L"TACHGLOW_CONFORMANCE_UNSET", value, 4096), HERE, "an unset variable");
    expectEqual(ERROR_ENVVAR_NOT_FOUND, GetLastError(), HERE, "the error of an unset variable");
    // PATH is set on Windows, under Wine and on Linux alike.
    WCHAR small[1] = {L'x'};
    // A buffer too small makes the call answer the size needed, its end included, so more than 1
    // means PATH has at least one character.
    DWORD needed = GetEnvironmentVariableW(L"PATH", small, 1);
    if (!check(needed > 1, HERE, "PATH into one character answered %lu", needed))
        return;
    check(needed <= 4096, HERE, "PATH is longer than this case's buffer");
    // With room enough the call answers the length without the end. A 10-character PATH, for
    // example, answers 11 above and 10 here, with value[10] the zero end.
    DWORD length = GetEnvironmentVariableW(L"PATH", value, 4096);
    expectEqual(needed - 1, length, HERE, "the length read is the size needed less the end");
    expectEqual(0, value[length], HERE, "the value's end");
}

// The system's words for a file's error, as the red-lines messages take them:
// a text that ends with "\r\n", its length returned; none for a code that has
// no words. (The words themselves are the system's: Windows's or the C library's.)
CONFORMANCE_CASE(files, anErrorHasTheSystemsWords)
{
    SetLastError(0);
    HANDLE h = CreateFileW(L"conformance-files-none", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    check(h == INVALID_HANDLE_VALUE, HERE, "a missing file was opened");
    // The code the failed open left, whatever the system gives for it, is the first row tested.
    DWORD error = GetLastError();
    const struct {
        const char* name;
        DWORD code;
    } rows[] = {{"the error of a missing file, as it came", error}, {"access denied", ERROR_ACCESS_DENIED}};
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        Row row(i, rows[i].name);
        WCHAR text[256];
        // FormatMessageW answers the characters stored without the end, or 0 when it fails.
        DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      rows[i].code, 0, text, 256, nullptr);
        // More than 2 is needed so that text + length - 2 stays inside the text when its "\r\n"
        // end is compared.
        if (!check(length > 2 && length < 256, HERE, "FormatMessageW answered %lu", length))
            continue;
        expectEqual((long long)length, (long long)std::wstring(text).size(), HERE, "the length returned");
        expectEqual(std::wstring(L"\r\n"), std::wstring(text + length - 2), HERE, "the text's end");
        check(text[0] != L' ' && text[0] != L'\r', HERE, "the text begins with a blank");
    }
    WCHAR text[256];
    SetLastError(0);
    // A code for which the system has no words must answer 0 and set ERROR_MR_MID_NOT_FOUND.
    expectEqual(0, FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 0x2000FFFF, 0,
                                  text, 256, nullptr),
                HERE, "a code without words");
    expectEqual(ERROR_MR_MID_NOT_FOUND, GetLastError(), HERE, "its error");
}

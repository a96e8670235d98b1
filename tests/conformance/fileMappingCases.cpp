// Named file mappings as the shared-memory readers rely on them: a mapping
// made by name is opened by that name and read through a read-only view of
// its whole size; a name that no one made is not found; the name is gone
// with its last handle.
#include "platform.h"

#include "harness.h"

#include <cstring>

using namespace conformance;

CONFORMANCE_CASE(fileMappings, aMappingMadeByNameIsReadByName)
{
    const WCHAR* name = L"Local\\TachglowConformanceMapping";
    const DWORD size = 8192;
    HANDLE made = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
    if (!check(made != nullptr, HERE, "the named mapping was not made"))
        return;
    unsigned char* writer = (unsigned char*)MapViewOfFile(made, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!check(writer != nullptr, HERE, "no writable view of the mapping")) {
        CloseHandle(made);
        return;
    }
    memcpy(writer + size - 4, "tail", 4);

    HANDLE opened = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
    check(opened != nullptr, HERE, "the mapping was not opened by its name");
    const unsigned char* reader = opened ? (const unsigned char*)MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (check(reader != nullptr, HERE, "no read-only view of the opened mapping")) {
        MEMORY_BASIC_INFORMATION region = {};
        expectEqual((long long)sizeof(region), (long long)VirtualQuery(reader, &region, sizeof(region)), HERE,
                    "VirtualQuery of the view");
        // Windows rounds a view up to whole pages; 8192 is whole pages on both.
        expectEqual((long long)size, (long long)region.RegionSize, HERE, "the view's size");
        check(memcmp(reader + size - 4, "tail", 4) == 0, HERE, "the reader's view does not show the writer's bytes");
        writer[0] = 0x5a;
        expectEqual(0x5a, reader[0], HERE, "a later write, through the reader's view");
        check(UnmapViewOfFile(reader) != 0, HERE, "the reader's view was not unmapped");
    }
    if (opened)
        CloseHandle(opened);
    UnmapViewOfFile(writer);
    CloseHandle(made);

    SetLastError(0xdeadbeef);
    HANDLE gone = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
    check(gone == nullptr, HERE, "the mapping outlived its last handle");
    expectEqual(ERROR_FILE_NOT_FOUND, (long long)GetLastError(), HERE, "the error for a mapping that is gone");
    if (gone)
        CloseHandle(gone);
}

CONFORMANCE_CASE(fileMappings, aNameNoOneMadeIsNotFound)
{
    SetLastError(0xdeadbeef);
    HANDLE none = OpenFileMappingW(FILE_MAP_READ, FALSE, L"Local\\TachglowNoSuchMapping");
    check(none == nullptr, HERE, "a mapping that was never made was opened");
    expectEqual(ERROR_FILE_NOT_FOUND, (long long)GetLastError(), HERE, "the error for a mapping never made");
}

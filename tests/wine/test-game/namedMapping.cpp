/*
 * Creates a read-write mapping of the given name and size, backed by the paging file, and maps the
 * whole of it. On either failure it prints the name and error code, closes the handle and returns
 * null.
 */
#include "testGame.h"

#include <cstdio>

unsigned char* createNamedMapping(const wchar_t* name, DWORD size, HANDLE* handle)
{
    *handle = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
    if (!*handle) {
        fwprintf(stderr, L"test game: CreateFileMappingW(%ls) failed: %lu\n", name, GetLastError());
        return nullptr;
    }
    void* view = MapViewOfFile(*handle, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view) {
        fwprintf(stderr, L"test game: MapViewOfFile(%ls) failed: %lu\n", name, GetLastError());
        CloseHandle(*handle);
        *handle = nullptr;
        return nullptr;
    }
    return static_cast<unsigned char*>(view);
}

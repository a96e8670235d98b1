#include "gameMapping.h"

bool GameMapping::open(const wchar_t* name, DWORD access)
{
    close();
    handle_ = OpenFileMappingW(access, FALSE, name);
    if (!handle_) return false;
    view_ = static_cast<unsigned char*>(MapViewOfFile(handle_, access, 0, 0, 0));
    MEMORY_BASIC_INFORMATION region;
    // The view's size, rounded up to whole pages: what a reader of the copy may map.
    if (!view_ || !VirtualQuery(view_, &region, sizeof region)) {
        close();
        return false;
    }
    size_ = region.RegionSize;
    return true;
}

void GameMapping::close()
{
    if (view_) UnmapViewOfFile(view_);
    if (handle_) CloseHandle(handle_);
    view_ = nullptr;
    handle_ = nullptr;
    size_ = 0;
}

// Named file mappings, as tachglow-bridge.exe, run inside a game's Wine
// prefix, lays them out on Linux: the mapping `Local\NAME` (or `NAME`) is the file
// /dev/shm/NAME under the layer's root, mapped whole. Only a regular file of
// the user's own is opened, never through a link, and a view is never longer
// than the file was when it was mapped.
//
// A Windows view keeps its length for its whole life; a mapped file does not:
// truncated under us (a bridge restarting with O_TRUNC, a user's tool), a read
// past its new end raises SIGBUS and would end the program with the wheel's
// lights on. So a SIGBUS inside a live view puts a page of zeros over the
// faulting page and the read is retried: the view stays readable for its
// whole length, the game's counters stand still and the readers let go of it.
#include "core/platformState.h"
#include "kernel32/fileMappingRoot.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

using namespace standin;

namespace {

// The live views as the SIGBUS handler sees them. The handler may run at any
// moment on any thread, so it takes no lock: a fixed table of atomics, written
// under the platform lock (length first, then start; a start of 0 is a free
// slot) and only read by the handler.
struct LiveView {
    std::atomic<uintptr_t> start{0};
    std::atomic<size_t> length{0};
    std::atomic<int> protection{0};
};
constexpr int LIVE_VIEWS = 64;  // a reader maps a few views per game
LiveView liveViews[LIVE_VIEWS];
struct sigaction previousBusAction;
long pageSize = 4096;

void onBusError(int signal, siginfo_t* info, void* context)
{
    uintptr_t address = (uintptr_t)info->si_addr;
    for (LiveView& view : liveViews) {
        uintptr_t start = view.start.load(std::memory_order_acquire);
        if (start == 0 || address - start >= view.length.load(std::memory_order_acquire))
            continue;
        // The file ended before the view: zeros in its place, as the view's
        // own protection allows (a write goes nowhere, the file no longer
        // holds that page). The system call itself, safe in a signal handler:
        // a sanitizer's wrapper of mmap is not.
        void* page = (void*)(address & ~(uintptr_t)(pageSize - 1));
        long mapped = syscall(SYS_mmap, page, (size_t)pageSize, view.protection.load(std::memory_order_acquire),
                              MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != -1)
            return;
        break;
    }
    // Not a view's: what would have happened without us.
    if (previousBusAction.sa_flags & SA_SIGINFO) {
        previousBusAction.sa_sigaction(signal, info, context);
    } else if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(signal);
    } else {
        // The default action, delivered as soon as this handler returns.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigaction(SIGBUS, &fallback, nullptr);
        raise(SIGBUS);
    }
}

// Installed once, with the first view; platform lock held.
void installBusHandler()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    pageSize = sysconf(_SC_PAGESIZE);
    struct sigaction action = {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previousBusAction);
}

// Platform lock held. False when the table is full: such a view is refused.
bool addLiveView(const void* view, size_t length, int protection)
{
    for (LiveView& slot : liveViews) {
        if (slot.start.load(std::memory_order_relaxed) != 0)
            continue;
        // Whole pages, as mmap maps them: the last page's tail is the view's too.
        slot.length.store((length + pageSize - 1) & ~(size_t)(pageSize - 1), std::memory_order_relaxed);
        slot.protection.store(protection, std::memory_order_relaxed);
        slot.start.store((uintptr_t)view, std::memory_order_release);
        return true;
    }
    return false;
}

// Platform lock held; before the view is unmapped.
void removeLiveView(const void* view)
{
    for (LiveView& slot : liveViews) {
        if (slot.start.load(std::memory_order_relaxed) == (uintptr_t)view)
            slot.start.store(0, std::memory_order_release);
    }
}

}  // namespace

namespace standin {

MappingObject::~MappingObject()
{
    if (file >= 0)
        close(file);
    if (!madePath.empty())
        unlink(madePath.c_str());
}

void setFileMappingRoot(const std::string& folder)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    p.fileMappingRoot = folder;
}

void unmapAllViews()
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    for (auto& view : p.views) {
        removeLiveView(view.first);
        munmap(const_cast<void*>(view.first), view.second);
    }
    p.views.clear();
}

std::string namedObjectPath(LPCWSTR name)
{
    std::wstring plain = name ? name : L"";
    const std::wstring local = L"Local\\";
    if (plain.compare(0, local.size(), local) == 0)
        plain = plain.substr(local.size());
    if (plain.empty() || plain == L"." || plain == L"..")
        return "";
    std::string narrow;
    for (wchar_t c : plain) {
        if (c == L'/' || c == L'\\' || c < 0x20 || c > 0x7e)
            return "";
        narrow += (char)c;
    }
    std::string root = platform().fileMappingRoot;
    if (root.empty() || root.back() != '/')
        root += '/';
    return root + "dev/shm/" + narrow;
}

}  // namespace standin

namespace {

DWORD errorOf(int error)
{
    return error == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
}

HANDLE addMapping(int file, bool writable, const std::string& madePath)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    auto object = std::make_shared<KernelObject>();
    object->kind = KernelObject::FileMapping;
    object->mapping.file = file;
    object->mapping.writable = writable;
    object->mapping.madePath = madePath;
    HANDLE handle = (HANDLE)(p.nextHandle += 4);
    p.handles[handle] = object;
    return handle;
}

// Checks that an opened file is a regular file of the user's own.
bool ownRegularFile(int file)
{
    struct stat status;
    return fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid();
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCWSTR name)
{
    // Only what a test program of a game needs: a named section of the
    // page file, readable and writable.
    std::string path = namedObjectPath(name);
    if (file != INVALID_HANDLE_VALUE || protect != PAGE_READWRITE || sizeHigh != 0 || sizeLow == 0 || path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int opened = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool existed = opened < 0 && errno == EEXIST;
    if (existed)
        opened = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0 || !ownRegularFile(opened)) {
        SetLastError(opened < 0 ? errorOf(errno) : ERROR_ACCESS_DENIED);
        if (opened >= 0)
            close(opened);
        return nullptr;
    }
    if (!existed && ftruncate(opened, sizeLow) != 0) {
        close(opened);
        unlink(path.c_str());
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    HANDLE handle = addMapping(opened, true, existed ? "" : path);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE OpenFileMappingW(DWORD access, BOOL, LPCWSTR name)
{
    std::string path = namedObjectPath(name);
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    bool writable = (access & FILE_MAP_WRITE) != 0;
    int opened = open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) {
        SetLastError(errorOf(errno));
        return nullptr;
    }
    if (!ownRegularFile(opened)) {
        close(opened);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return addMapping(opened, writable, "");
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    auto found = p.handles.find(mapping);
    if (found == p.handles.end() || found->second->kind != KernelObject::FileMapping) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const MappingObject& object = found->second->mapping;
    bool writable = (access & FILE_MAP_WRITE) != 0;
    if (writable && !object.writable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat status;
    if (fstat(object.file, &status) != 0 || status.st_size <= 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Views from the start only; a view longer than the file is refused.
    size_t length = bytes == 0 ? (size_t)status.st_size : bytes;
    if (offsetHigh != 0 || offsetLow != 0 || length > (size_t)status.st_size) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    void* view = mmap(nullptr, length, protection, MAP_SHARED, object.file, 0);
    if (view == MAP_FAILED) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    installBusHandler();
    if (!addLiveView(view, length, protection)) {
        munmap(view, length);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    p.views[view] = length;
    return view;
}

BOOL UnmapViewOfFile(LPCVOID view)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    auto found = p.views.find(view);
    if (found == p.views.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    removeLiveView(found->first);
    munmap(const_cast<void*>(found->first), found->second);
    p.views.erase(found);
    return TRUE;
}

size_t VirtualQuery(LPCVOID address, MEMORY_BASIC_INFORMATION* information, size_t length)
{
    PlatformState& p = platform();
    std::lock_guard<std::mutex> held(p.lock);
    // Only the start of a mapped view is asked about.
    auto found = p.views.find(address);
    if (found == p.views.end() || length < sizeof(*information)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *information = {};
    information->BaseAddress = const_cast<void*>(address);
    information->AllocationBase = information->BaseAddress;
    information->RegionSize = found->second;
    return sizeof(*information);
}

#include "support/trappedPage.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

TrappedPage* armed = nullptr;
struct sigaction before;  // the handler there was (a sanitizer's), put back once the trap is sprung

void onFault(int, siginfo_t* info, void*)
{
    TrappedPage::spring(info->si_addr);
}

}  // namespace

TrappedPage::TrappedPage(size_t size) : size_(size)
{
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        abort();
    bytes_ = (unsigned char*)memory;
}

TrappedPage::~TrappedPage()
{
    if (armed == this) {
        armed = nullptr;
        sigaction(SIGSEGV, &before, nullptr);
    }
    munmap(bytes_, size_);
}

size_t TrappedPage::trapAt() const
{
    return size_ - (size_t)sysconf(_SC_PAGESIZE);
}

void TrappedPage::arm(bool writesOnly, std::function<void()> step)
{
    step_ = std::move(step);
    sprung_ = false;
    armed = this;
    struct sigaction action = {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &before);
    mprotect(bytes_ + trapAt(), size_ - trapAt(), writesOnly ? PROT_READ : PROT_NONE);
}

// In the faulting thread, as the access stopped: the page is given back
// first, so that the step and then the access itself go through.
void TrappedPage::spring(void* address)
{
    TrappedPage* page = armed;
    unsigned char* at = (unsigned char*)address;
    sigaction(SIGSEGV, &before, nullptr);
    // Not ours: the access faults again, as it would have without the trap.
    if (!page || at < page->bytes_ + page->trapAt() || at >= page->bytes_ + page->size_)
        return;
    armed = nullptr;
    mprotect(page->bytes_ + page->trapAt(), page->size_ - page->trapAt(), PROT_READ | PROT_WRITE);
    page->sprung_ = true;
    // Called where it is, not moved out: nothing is freed inside the handler.
    page->step_();
}

#include "dinput8/exclusiveHold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace standin {

std::string ExclusiveHold::filePath(const std::string& name)
{
    const char* folder = getenv("XDG_RUNTIME_DIR");
    if (!folder || folder[0] != '/')
        return std::string();
    return std::string(folder) + "/tachglow-wheel-" + name + ".lock";
}

ExclusiveHold::Outcome ExclusiveHold::take(const std::string& name, long& holder)
{
    holder = 0;
    if (held_)
        return fd_ >= 0 ? TAKEN : UNGUARDED;
    std::string path = filePath(name);
    if (fd_ >= 0 && path != path_) {
        close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0 && !path.empty())
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        // Nowhere to keep the hold: the device is still this process's, as
        // it was before holds were kept.
        held_ = true;
        return UNGUARDED;
    }
    path_ = path;
    int locked;
    do
        locked = flock(fd_, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno != EWOULDBLOCK) {
            close(fd_);
            fd_ = -1;
            held_ = true;
            return UNGUARDED;
        }
        char text[24] = {};
        ssize_t length = pread(fd_, text, sizeof(text) - 1, 0);
        if (length > 0) {
            char* end = nullptr;
            long pid = strtol(text, &end, 10);
            if (end != text && (*end == '\n' || *end == '\0') && pid > 0)
                holder = pid;
        }
        return BUSY;
    }
    // The id only serves the message of a process refused: a failed write costs nothing else.
    char text[24];
    int length = snprintf(text, sizeof(text), "%ld\n", (long)getpid());
    bool written = ftruncate(fd_, 0) == 0 && pwrite(fd_, text, (size_t)length, 0) == length;
    (void)written;
    held_ = true;
    return TAKEN;
}

void ExclusiveHold::letGo()
{
    if (fd_ >= 0) {
        // The file stays: removing it would let two processes lock two files of one name.
        if (held_) {
            bool emptied = ftruncate(fd_, 0) == 0;
            (void)emptied;
        }
        close(fd_);
        fd_ = -1;
    }
    held_ = false;
}

}  // namespace standin

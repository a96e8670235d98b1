// The calls through which the wheel backend reaches a device node and the
// clock. The real ones on a machine; a test gives its own to make a node fail
// as a real unplugged one does (a read with ENODEV), to see which axis is
// asked for, or to move the clock.
#pragma once

#include <linux/input.h>
#include <sys/types.h>

namespace linuxprogram {

struct DeviceCalls {
    ssize_t (*read)(int fd, void* buffer, size_t size);
    // ioctl(fd, request, info), for EVIOCGABS requests.
    int (*absInfo)(int fd, unsigned long request, input_absinfo* info);
    long long (*monotonicMilliseconds)();
};

DeviceCalls realDeviceCalls();

}  // namespace linuxprogram

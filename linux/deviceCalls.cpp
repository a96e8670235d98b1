/*
 * Supplies the real calls for DeviceCalls: read(2), an ioctl passthrough for axis info, and a
 * monotonic millisecond clock.
 */
#include "linux/deviceCalls.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

namespace linuxprogram {

namespace {

int absInfo(int fd, unsigned long request, input_absinfo* info)
{
    return ioctl(fd, request, info);
}

long long monotonicMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 2 s and 500000000 ns give 2500 ms.
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

DeviceCalls realDeviceCalls()
{
    return DeviceCalls{::read, absInfo, monotonicMilliseconds};
}

}  // namespace linuxprogram

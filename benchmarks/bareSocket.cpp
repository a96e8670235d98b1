/*
 * Times a bare recv loop over loopback UDP and reads the calling thread's or process's CPU clocks
 * and the process's memory fields from /proc/self/status. The unnamed-namespace helpers build the
 * loopback address, turn a clock into seconds and scan one status field, and the public functions
 * wrap them.
 */
#include "bareSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

double cpuSeconds(clockid_t clock)
{
    timespec now = {};
    clock_gettime(clock, &now);
    // Seconds plus nanoseconds as a fraction, e.g. 2 s and 500000000 ns give 2.5.
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

long statusKiB(const char* field)
{
    FILE* status = fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    char format[64];
    // Builds a pattern such as "VmRSS: %ld kB"; the doubled percent keeps a literal conversion for
    // sscanf. Lines of other fields fail to match, so kib stays -1 when the field is absent.
    snprintf(format, sizeof(format), "%s: %%ld kB", field);
    while (fgets(line, sizeof(line), status)) {
        if (sscanf(line, format, &kib) == 1)
            break;
    }
    fclose(status);
    return kib;
}

}  // namespace

double timeBareReceives(uint16_t port, int count, const unsigned char* datagram, size_t length)
{
    int receiver = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    int sender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address = loopback(port);
    double seconds = -1.0;
    if (receiver >= 0 && sender >= 0 && bind(receiver, (const sockaddr*)&address, sizeof(address)) == 0) {
        // Every datagram is queued before the clock starts, so only receiving is timed.
        for (int i = 0; i < count; ++i)
            sendto(sender, datagram, length, 0, (const sockaddr*)&address, sizeof(address));
        // The empty datagram makes recv return 0, which ends the loop below.
        sendto(sender, datagram, 0, 0, (const sockaddr*)&address, sizeof(address));
        char buffer[512];
        int received = 0;
        auto start = std::chrono::steady_clock::now();
        while (recv(receiver, buffer, sizeof(buffer), 0) > 0)
            ++received;
        auto end = std::chrono::steady_clock::now();
        // Any shortfall in the count leaves the -1 result.
        if (received == count)
            seconds = std::chrono::duration<double>(end - start).count();
    }
    if (receiver >= 0)
        close(receiver);
    if (sender >= 0)
        close(sender);
    return seconds;
}

double threadCpuSeconds()
{
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double processCpuSeconds()
{
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

long residentKiB()
{
    return statusKiB("VmRSS");
}

long peakResidentKiB()
{
    return statusKiB("VmHWM");
}

// Winsock 2 on real POSIX sockets, answering as Windows does: a datagram
// larger than the buffer fails with WSAEMSGSIZE, an empty one returns 0, a
// handle that is not an open socket fails with WSAENOTSOCK.
#include "core/platformState.h"
#include "ws2_32/posixSockets.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace standin {

namespace {

// Guards startups, sockets and wakeFd. In this file platform().lock and this lock are never held
// together.
std::mutex socketsLock;
// WSAStartup calls not yet matched by WSACleanup. While it is zero, socket, bind, recvfrom,
// sendto, select, closesocket and WSACleanup fail with WSANOTINITIALISED.
int startups = 0;
std::map<SOCKET, int> sockets;  // Winsock handle -> file descriptor
// Windows gives a freed handle number out again soon; so does this layer,
// so that a handle kept after closing it is as dangerous here as there.
const SOCKET firstSocket = 0x200;
// One eventfd shared by every socket and polled by each blocking recvfrom and select. The first
// WSAStartup creates it, WSACleanup keeps it, and only closeAllSockets closes it.
int wakeFd = -1;

// errno values a UDP socket meets, as Winsock names them.
int winsockError(int error)
{
    // An errno with no case here is logged and reported as WSAENETDOWN.
    switch (error) {
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case EACCES:
        return WSAEACCES;
    case EINVAL:
        return WSAEINVAL;
    case EBADF:
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EFAULT:
        return WSAEFAULT;
    case ECONNREFUSED:
    case ECONNRESET:
        return WSAECONNRESET;
    case EINTR:
        return WSAEINTR;
    default:
        fprintf(stderr, "win32-standin: socket error %d (%s) has no Winsock code here\n", error, strerror(error));
        return WSAENETDOWN;
    }
}

int fail(int error)
{
    // WSAGetLastError reads this value back.
    SetLastError((DWORD)error);
    return SOCKET_ERROR;
}

// The descriptor of an open socket, or -1. Lock held.
int descriptor(SOCKET handle)
{
    auto found = sockets.find(handle);
    return found == sockets.end() ? -1 : found->second;
}

}  // namespace

// Each recvfrom or select blocked now, or started later until closeAllSockets, wakes, calls
// endThreadIfProcessEnding and otherwise fails with WSAEINTR.
void wakeBlockedSockets()
{
    std::lock_guard<std::mutex> held(socketsLock);
    if (wakeFd >= 0)
        posix::signalWake(wakeFd);
}

// Resets all state, so the next WSAStartup starts afresh with a new eventfd.
void closeAllSockets()
{
    std::lock_guard<std::mutex> held(socketsLock);
    for (auto& entry : sockets)
        posix::closeFd(entry.second);
    sockets.clear();
    startups = 0;
    if (wakeFd >= 0)
        posix::closeFd(wakeFd);
    wakeFd = -1;
}

}  // namespace standin

using namespace standin;

int WSAStartup(WORD version, LPWSADATA data)
{
    int injected;
    {
        std::lock_guard<std::mutex> held(platform().lock);
        // A failure injected by the host is returned as is, with no state changed.
        injected = hooks() ? hooks()->wsaStartupFailure() : 0;
    }
    if (injected)
        return injected;
    if (!data)
        return WSAEFAULT;
    // The low byte is the major version. Requesting 0x0302 (2.3) gives wVersion 0x0202, and 0x0101
    // stays 0x0101.
    BYTE major = version & 0xff;
    BYTE minor = (version >> 8) & 0xff;
    if (major < 1)
        return WSAVERNOTSUPPORTED;
    memset(data, 0, sizeof(*data));
    data->wVersion = (major > 2 || (major == 2 && minor >= 2)) ? MAKEWORD(2, 2) : version;
    data->wHighVersion = MAKEWORD(2, 2);
    strcpy(data->szDescription, "WinSock 2.0");
    strcpy(data->szSystemStatus, "Running");
    std::lock_guard<std::mutex> held(socketsLock);
    // If makeWakeFd fails, wakeFd stays -1. poll ignores a negative descriptor, so waits then
    // simply cannot be woken.
    if (wakeFd < 0)
        wakeFd = posix::makeWakeFd();
    ++startups;
    return 0;
}

int WSACleanup()
{
    std::lock_guard<std::mutex> held(socketsLock);
    if (startups == 0)
        return fail(WSANOTINITIALISED);
    // The last cleanup closes whatever sockets are still open.
    if (--startups == 0) {
        for (auto& entry : sockets)
            posix::closeFd(entry.second);
        sockets.clear();
    }
    return 0;
}

int WSAGetLastError()
{
    return (int)GetLastError();
}

SOCKET socket(int family, int type, int protocol)
{
    int injected;
    {
        std::lock_guard<std::mutex> held(platform().lock);
        injected = hooks() ? hooks()->socketFailure() : 0;
    }
    // Read before the injected failure, so a missing WSAStartup takes precedence.
    std::lock_guard<std::mutex> held(socketsLock);
    if (startups == 0) {
        fail(WSANOTINITIALISED);
        return INVALID_SOCKET;
    }
    if (injected) {
        fail(injected);
        return INVALID_SOCKET;
    }
    if (family != AF_INET) {
        fail(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (type != SOCK_DGRAM || (protocol != 0 && protocol != IPPROTO_UDP)) {
        fail(WSAEPROTONOSUPPORT);
        return INVALID_SOCKET;
    }
    int fd = posix::udpSocket();
    if (fd < 0) {
        fail(winsockError(errno));
        return INVALID_SOCKET;
    }
    // Takes the lowest free handle from 0x200 in steps of 4. With 0x200 and 0x208 open, the next
    // is 0x204.
    SOCKET handle = firstSocket;
    while (sockets.count(handle))
        handle += 4;
    sockets[handle] = fd;
    return handle;
}

int bind(SOCKET handle, const sockaddr* address, int addressLength)
{
    std::lock_guard<std::mutex> held(socketsLock);
    if (startups == 0)
        return fail(WSANOTINITIALISED);
    int fd = descriptor(handle);
    if (fd < 0)
        return fail(WSAENOTSOCK);
    // The address must cover a whole sockaddr_in.
    if (!address || addressLength < (int)sizeof(sockaddr_in))
        return fail(WSAEFAULT);
    const sockaddr_in* ipv4 = (const sockaddr_in*)address;
    if (ipv4->sin_family != AF_INET)
        return fail(WSAEAFNOSUPPORT);
    if (posix::bindIPv4(fd, ipv4->sin_addr.s_addr, ipv4->sin_port) != 0)
        return fail(winsockError(errno));
    return 0;
}

int recv(SOCKET handle, char* buffer, int length, int flags)
{
    if (PlatformHooks* host = hooks()) {
        // A host may wait for the receiver to come back for the next datagram.
        std::lock_guard<std::mutex> held(platform().lock);
        host->receiveEntered();
    }
    return recvfrom(handle, buffer, length, flags, nullptr, nullptr);
}

int recvfrom(SOCKET handle, char* buffer, int length, int flags, sockaddr* from, int* fromLength)
{
    int fd;
    int wake;
    {
        // The descriptor and wake fd are copied under the lock, which is released before the wait
        // so other calls are not held up behind it.
        std::lock_guard<std::mutex> held(socketsLock);
        if (startups == 0)
            return fail(WSANOTINITIALISED);
        fd = descriptor(handle);
        wake = wakeFd;
    }
    if (fd < 0)
        return fail(WSAENOTSOCK);
    // Only flags 0 is accepted.
    if (flags != 0 || !buffer || length < 0)
        return fail(WSAEINVAL);
    if (from && (!fromLength || *fromLength < (int)sizeof(sockaddr_in)))
        return fail(WSAEFAULT);

    bool woken = false;
    uint32_t address = 0;
    uint16_t port = 0;
    long received = posix::receiveDatagramFrom(fd, wake, buffer, length, woken, address, port);
    if (woken) {
        std::unique_lock<std::mutex> held(platform().lock);
        endThreadIfProcessEnding(held);
        return fail(WSAEINTR);
    }
    if (received < 0)
        return fail(winsockError(errno));
    {
        std::lock_guard<std::mutex> held(platform().lock);
        if (int injected = hooks() ? hooks()->receiveFailure() : 0)
            return fail(injected);  // the datagram is taken and lost, as a failed receive loses it
    }
    // The sender is filled in even for an oversized datagram, before WSAEMSGSIZE is returned.
    if (from) {
        sockaddr_in sender = {};
        sender.sin_family = AF_INET;
        sender.sin_port = port;
        sender.sin_addr.s_addr = address;
        memcpy(from, &sender, sizeof(sender));
        *fromLength = (int)sizeof(sender);
    }
    // received is the full length. A 1500-byte datagram into 512 bytes fills the buffer, loses the
    // rest and fails; an empty datagram returns 0.
    if (received > length)
        return fail(WSAEMSGSIZE);
    return (int)received;
}

int sendto(SOCKET handle, const char* buffer, int length, int flags, const sockaddr* to, int toLength)
{
    int fd;
    {
        std::lock_guard<std::mutex> held(socketsLock);
        if (startups == 0)
            return fail(WSANOTINITIALISED);
        fd = descriptor(handle);
    }
    if (fd < 0)
        return fail(WSAENOTSOCK);
    // Unlike recvfrom, every argument fault here, flags included, gives WSAEFAULT.
    if (flags != 0 || !buffer || length < 0 || !to || toLength < (int)sizeof(sockaddr_in))
        return fail(WSAEFAULT);
    const sockaddr_in* ipv4 = (const sockaddr_in*)to;
    if (ipv4->sin_family != AF_INET)
        return fail(WSAEAFNOSUPPORT);
    long sent = posix::sendDatagram(fd, buffer, length, ipv4->sin_addr.s_addr, ipv4->sin_port);
    if (sent < 0)
        return fail(winsockError(errno));
    return (int)sent;
}

int standinFdIsSet(SOCKET socket, fd_set* set)
{
    // A null set contains nothing.
    for (u_int i = 0; set && i < set->fd_count; ++i) {
        if (set->fd_array[i] == socket)
            return 1;
    }
    return 0;
}

int select(int count, fd_set* readable, fd_set* writable, fd_set* failed, const timeval* timeout)
{
    (void)count;
    if (PlatformHooks* host = hooks()) {
        // A host may wait for the receiver to come back for the next datagram.
        std::lock_guard<std::mutex> held(platform().lock);
        host->receiveEntered();
    }
    // Only read sets are supported, and any socket in the write or error set gives WSAEINVAL.
    if ((writable && writable->fd_count) || (failed && failed->fd_count))
        return fail(WSAEINVAL);
    if (!readable || readable->fd_count == 0)
        return fail(WSAEINVAL);  // as Windows: select with no socket at all is an error
    int fds[FD_SETSIZE];
    bool ready[FD_SETSIZE] = {};
    int wake;
    {
        std::lock_guard<std::mutex> held(socketsLock);
        if (startups == 0)
            return fail(WSANOTINITIALISED);
        for (u_int i = 0; i < readable->fd_count; ++i) {
            fds[i] = descriptor(readable->fd_array[i]);
            if (fds[i] < 0)
                return fail(WSAENOTSOCK);
        }
        wake = wakeFd;
    }
    // {1, 500000} gives 1500 ms and {0, 0} returns at once. Microseconds below a millisecond round
    // down to 0.
    int timeoutMs = timeout ? (int)(timeout->tv_sec * 1000 + timeout->tv_usec / 1000) : -1;
    bool woken = false;
    int result = posix::waitReadable(fds, ready, (int)readable->fd_count, wake, timeoutMs, woken);
    if (woken) {
        std::unique_lock<std::mutex> held(platform().lock);
        endThreadIfProcessEnding(held);
        return fail(WSAEINTR);
    }
    if (result < 0)
        return fail(winsockError(errno));
    // Keeps only the ready handles, in their order. The set is left as it was on a wake or a
    // failure.
    u_int kept = 0;
    for (u_int i = 0; i < readable->fd_count; ++i) {
        if (ready[i])
            readable->fd_array[kept++] = readable->fd_array[i];
    }
    readable->fd_count = kept;
    return result;
}

int closesocket(SOCKET handle)
{
    std::lock_guard<std::mutex> held(socketsLock);
    if (startups == 0)
        return fail(WSANOTINITIALISED);
    auto found = sockets.find(handle);
    if (found == sockets.end())
        return fail(WSAENOTSOCK);
    // The handle number becomes free for the next socket call.
    posix::closeFd(found->second);
    sockets.erase(found);
    return 0;
}

u_short htons(u_short value)
{
    // Swaps the bytes on every call, so 0x1234 becomes 0x3412. ntohs does the same swap.
    return (u_short)((value << 8) | (value >> 8));
}

u_short ntohs(u_short value)
{
    return htons(value);
}

uint32_t inet_addr(const char* dottedAddress)
{
    if (!dottedAddress)
        return INADDR_NONE;
    uint32_t parts[4];
    const char* p = dottedAddress;
    for (int i = 0; i < 4; ++i) {
        if (*p < '0' || *p > '9')
            return INADDR_NONE;
        uint32_t part = 0;
        while (*p >= '0' && *p <= '9') {
            part = part * 10 + (uint32_t)(*p++ - '0');
            // Checking inside the loop stops a long run of digits before it can overflow. Leading
            // zeros are taken as decimal, so "010" is 10.
            if (part > 255)
                return INADDR_NONE;
        }
        parts[i] = part;
        if (i < 3 && *p++ != '.')
            return INADDR_NONE;
    }
    if (*p != '\0')
        return INADDR_NONE;
    // Network byte order: the first part in the lowest byte on this little-endian machine.
    return parts[0] | (parts[1] << 8) | (parts[2] << 16) | (parts[3] << 24);
}

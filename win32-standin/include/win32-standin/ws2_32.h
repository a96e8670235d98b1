// WS2_32: the Winsock 2 subset of a UDP receiver, on top of POSIX sockets.
#pragma once

#include "win32-standin/basetypes.h"

typedef UINT_PTR SOCKET;
typedef unsigned short u_short;
typedef unsigned int u_int;


#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

#define AF_INET 2
#define SOCK_DGRAM 2
#define IPPROTO_UDP 17
#define INADDR_NONE 0xffffffff

#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAENOTSOCK 10038
#define WSAEMSGSIZE 10040
#define WSAEPROTONOSUPPORT 10043
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENOBUFS 10055
#define WSAECONNRESET 10054
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[257];
    char szSystemStatus[129];
};
typedef WSADATA* LPWSADATA;

struct in_addr {
    uint32_t s_addr;
};

struct sockaddr {
    unsigned short sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    unsigned short sin_port;
    in_addr sin_addr;
    char sin_zero[8];
};

// Winsock's set of sockets for select is a count and an array, not the bit
// mask of the C library's own fd_set, which the C++ headers bring in: the C
// library's names are declared first and Winsock's take them over by macro
// for the rest of the unit.
#include <sys/select.h>
#include <sys/time.h>
#undef FD_SETSIZE
#undef FD_ZERO
#undef FD_SET
#undef FD_ISSET
#undef FD_CLR
#define fd_set standin_fd_set
#define timeval standin_timeval
#define select standinSelect

#define FD_SETSIZE 64
struct fd_set {
    u_int fd_count;
    SOCKET fd_array[FD_SETSIZE];
};

struct timeval {
    long tv_sec;
    long tv_usec;
};

int standinFdIsSet(SOCKET socket, fd_set* set);
#define FD_ZERO(set) ((set)->fd_count = 0)
#define FD_SET(s, set)                                                   \
    do {                                                                 \
        if (!standinFdIsSet((s), (set)) && (set)->fd_count < FD_SETSIZE) \
            (set)->fd_array[(set)->fd_count++] = (s);                    \
    } while (0)
#define FD_ISSET(s, set) standinFdIsSet((s), (set))

int WSAStartup(WORD version, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
SOCKET socket(int family, int type, int protocol);
int bind(SOCKET socket, const sockaddr* address, int addressLength);
int recv(SOCKET socket, char* buffer, int length, int flags);
int recvfrom(SOCKET socket, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
int sendto(SOCKET socket, const char* buffer, int length, int flags, const sockaddr* to, int toLength);
// Only reading sets; `count` is ignored as Windows ignores it. Leaves in
// each set the sockets that are ready; a host may wait for the call.
int select(int count, fd_set* readable, fd_set* writable, fd_set* failed, const timeval* timeout);
int closesocket(SOCKET socket);
u_short htons(u_short value);
// Windows returns a 32-bit unsigned long; Linux longs are wider.
uint32_t inet_addr(const char* dottedAddress);

// The floor of the receive benchmark: a bare recv loop on a plain POSIX UDP
// socket on the loopback, the same kind of socket the receiver reads. Kept
// apart from the program's headers, whose Winsock names clash with POSIX's.
#pragma once

#include <cstddef>
#include <cstdint>

// Binds 127.0.0.1:`port`, queues `count` copies of the datagram and an empty
// one, then times recv until the empty one. Returns the seconds the loop
// took, or a negative number when the socket could not be set up or a
// datagram went missing.
double timeBareReceives(uint16_t port, int count, const unsigned char* datagram, size_t length);

// Seconds of CPU the calling thread and the whole process have used.
double threadCpuSeconds();
double processCpuSeconds();

// The process's resident set now and at its peak, in KiB, from /proc.
long residentKiB();
long peakResidentKiB();

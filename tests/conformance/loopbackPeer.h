// The other end of the Winsock cases: a sender of datagrams to 127.0.0.1
// that is not the socket layer under test (POSIX sockets on Linux, Winsock's
// sendto on Windows), so that a case of the layer's own sendto is checked by
// a receive and not by itself. Declared without any platform type, so the
// POSIX side can be built apart from the stand-in's Winsock names.
#pragma once

namespace tester {

// A UDP port on 127.0.0.1 that was free a moment ago (the system's pick for
// a socket of the peer's own, which is then closed), in host byte order; 0
// when none could be had. Keeps the cases off the program's port 30000.
unsigned short freeLoopbackPort();

// Sends one datagram of `length` bytes to 127.0.0.1:port; false when it
// could not be sent whole.
bool sendDatagram(unsigned short port, const void* bytes, int length);

}  // namespace tester

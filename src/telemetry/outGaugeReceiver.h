// The OutGauge receiver: a UDP socket on the loopback and the thread that
// publishes the engine speed of each datagram.
#pragma once

#include "app/processState.h"

#define OUTGAUGE_ADDRESS "127.0.0.1"
const unsigned short OUTGAUGE_PORT = 30000;
const int OUTGAUGE_BUFFER_SIZE = 512;
// The engine speed: a little-endian 32-bit float at bytes 16 to 19.
const int OUTGAUGE_RPM_OFFSET = 16;

// Sets up Winsock, the socket and the two locks. Returns 0, or E_FAIL after
// telling the user what failed.
ResultCode openReceiver();

// The thread body; takes no parameter.
DWORD WINAPI receiverThread(LPVOID unused);

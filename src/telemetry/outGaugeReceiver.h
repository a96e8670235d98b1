// The telemetry receiver: a UDP socket on the loopback and the thread that
// publishes the engine speed of each datagram, with what else the lights use.
#pragma once

#include "app/processState.h"
#include "telemetry/outGaugeSample.h"

#define OUTGAUGE_ADDRESS "127.0.0.1"
const unsigned short OUTGAUGE_PORT = 30000;
const int OUTGAUGE_BUFFER_SIZE = 512;

// Sets up Winsock, the socket (127.0.0.1:30000 unless the options say
// otherwise) and the two locks. Returns 0, or E_FAIL after telling the user
// what failed.
ResultCode openReceiver();

// The thread body; takes no parameter.
DWORD WINAPI receiverThread(LPVOID unused);

// The telemetry receiver: the UDP sockets of the formats asked for and the
// thread that publishes a sample of each datagram, with what else the lights
// use. Started plainly it is one OutGauge socket on 127.0.0.1:30000 and a
// blocking receive, ended by an empty datagram or any receive error. With
// options nothing ends it: a datagram that is empty, too long, from a sender
// --from excludes (never one on this machine) or not the format's is skipped, and any other receive error
// is shown once and the socket opened again after a second.
//
// Several sockets (auto) are waited on by one thread with select(): the
// samples then come one after another from one place, in the order they
// arrived, with no lock between sockets, and Assetto Corsa's handshake timer
// and the polled sources fit the same wait as its timeout.
#pragma once

#include "app/processState.h"
#include "telemetry/outGaugeSample.h"

const int OUTGAUGE_BUFFER_SIZE = 512;
// Larger than any format's datagram: F1's longest is under 1,500 bytes.
const int RECEIVER_BUFFER_SIZE = 2048;
const DWORD RECEIVER_REOPEN_MS = 1000;

// Sets up Winsock, the sockets (127.0.0.1:30000 unless the options say
// otherwise) and the two locks. Returns 0, or E_FAIL after telling the user
// what failed. With auto a port another program holds is named once and the
// others are used.
ResultCode openReceiver();


// The thread body; takes no parameter.
DWORD WINAPI receiverThread(LPVOID unused);

// Publishes one sample under rpmLock with its arrival time (GetTickCount) and
// count, for every telemetry source, whatever its kind.
void publishTelemetrySample(const TelemetrySample& sample);

// --from's rule, addresses in network order (0: no --from): a game on this
// machine (127.0.0.0/8) always counts, other senders only from that address.
bool senderCounts(unsigned long from, unsigned long sender);

// At the end of a run with options: a game that serves telemetry and was
// answering is told goodbye. Does nothing when started plainly.
void sayGoodbyeToGames();

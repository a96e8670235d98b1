// One source of the receiver started with options: a format's row, its
// socket and what it last gave. Plain POD so that the process state can hold
// a fixed number of them.
#pragma once

#include "platform.h"

#include "telemetry/mappingWait.h"
#include "telemetry/telemetrySample.h"

struct TelemetryFormatRow;

// Every row once, and OutGauge twice (its second port), with room to spare.
const int RECEIVER_MAX_SOURCES = 12;

struct ReceiverSource {
    const TelemetryFormatRow* row = nullptr;
    SOCKET socket = INVALID_SOCKET;   // INVALID_SOCKET while closed (a polled source never has one)
    unsigned short port = 0;          // listened on, or where the game is asked
    unsigned long address = 0;        // the bound address, or the game's, in network order
    TelemetrySample last;             // what the format gave last, for the packets that carry parts
    bool failed = false;              // its port could not be had at the start; left out
    int bindError = 0;                // why, as Winsock said
    bool errorShown = false;          // a receive error has been shown once
    bool answered = false;            // a game server answered the handshake
    bool asked = false;               // a handshake was sent, at lastAsked (GetTickCount)
    DWORD lastAsked = 0;
    bool heard = false;               // the game sent something, last at lastHeard
    DWORD lastHeard = 0;
    DWORD closedAt = 0;               // when a receive error closed the socket
    MappingWait mappingWait;          // a shared-memory game asked for and not there yet
};

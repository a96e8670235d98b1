/*
 * Holds the table of every telemetry format the program knows, and looks a row up by its enum
 * value or by the name --telemetry takes. Each row joins a socket decoder, Assetto Corsa's request
 * messages or a shared-memory poller to its source kind, port and address.
 */
#include "telemetry/telemetryFormats.h"

#include "telemetry/assettoCorsaUdpSample.h"
#include "telemetry/codemastersSample.h"
#include "telemetry/forzaSample.h"
#include "telemetry/outGaugeSample.h"
#include "telemetry/pcars2UdpSample.h"
#include "telemetry/sharedMemory/sharedMemoryPollers.h"

// Three little-endian i32: identifier 1, version 1, the operation.
#define AC_REQUEST(operation) {1, 0, 0, 0, 1, 0, 0, 0, operation, 0, 0, 0}
// The three requests differ only in their operation. AC_TALK sends the hello until a reply passes
// isAssettoCorsaHandshakeReply, then sends the subscribe, and sends the hello again after 2000 ms
// without an answer.
static const unsigned char AC_HELLO[AC_REQUEST_SIZE] = AC_REQUEST(AC_HANDSHAKE);
static const unsigned char AC_SUBSCRIBE[AC_REQUEST_SIZE] = AC_REQUEST(AC_SUBSCRIBE_UPDATES);
static const unsigned char AC_BYE[AC_REQUEST_SIZE] = AC_REQUEST(AC_GOODBYE);

static const GameServerTalk AC_TALK = {
    AC_HELLO, AC_REQUEST_SIZE, AC_SUBSCRIBE, AC_REQUEST_SIZE, AC_BYE, AC_REQUEST_SIZE,
    isAssettoCorsaHandshakeReply, 2000,
};

// Auto adds a source for each row, in this order, plus OutGauge's second port 4444. Polled rows
// have no port, address or decoder; their last field names whose mappings they read.
const TelemetryFormatRow TELEMETRY_FORMATS[] = {
    {TELEMETRY_OUTGAUGE, "outgauge", SOURCE_LISTENER, OUTGAUGE_PORT, 4444, OUTGAUGE_ADDRESS, decodeOutGauge, nullptr, nullptr},
    {TELEMETRY_FORZA, "forza", SOURCE_LISTENER, 5300, 0, "127.0.0.1", decodeForza, nullptr, nullptr},
    {TELEMETRY_CODEMASTERS, "codemasters", SOURCE_LISTENER, 20777, 0, "127.0.0.1", decodeCodemasters, nullptr,
     nullptr},
    // These games send to the network's broadcast address, which a socket on the loopback never hears.
    {TELEMETRY_PCARS2, "pcars2", SOURCE_LISTENER, 5606, 0, "0.0.0.0", decodePcars2, nullptr, nullptr},
    {TELEMETRY_AC, "ac", SOURCE_GAME_SERVER, 9996, 0, "127.0.0.1", decodeAssettoCorsa, &AC_TALK, nullptr},
    // Named shared memory: on Linux the files /dev/shm/<name> a bridge copies them into.
    {TELEMETRY_IRACING, "iracing", SOURCE_POLLED, 0, 0, "", nullptr, nullptr, pollIRacing, GAME_IRACING},
    {TELEMETRY_ASSETTO, "assetto", SOURCE_POLLED, 0, 0, "", nullptr, nullptr, pollAssetto, GAME_ASSETTO},
    {TELEMETRY_AMS2, "ams2", SOURCE_POLLED, 0, 0, "", nullptr, nullptr, pollPcars2Memory, GAME_PCARS2},
    {TELEMETRY_RACEROOM, "raceroom", SOURCE_POLLED, 0, 0, "", nullptr, nullptr, pollRaceRoom, GAME_RACEROOM},
    {TELEMETRY_LMU, "lmu", SOURCE_POLLED, 0, 0, "", nullptr, nullptr, pollLmu, GAME_LMU},
    {TELEMETRY_RFACTOR2, "rfactor2", SOURCE_POLLED, 0, 0, "", nullptr, nullptr, pollRFactor2, GAME_RFACTOR2},
};

// Derived from the array itself, so a new row needs no other change here.
const int TELEMETRY_FORMAT_COUNT = sizeof(TELEMETRY_FORMATS) / sizeof(TELEMETRY_FORMATS[0]);

// A linear search; TELEMETRY_AUTO has no row, so it gives nullptr.
const TelemetryFormatRow* findTelemetryFormat(TelemetryFormat format)
{
    for (int i = 0; i < TELEMETRY_FORMAT_COUNT; ++i) {
        if (TELEMETRY_FORMATS[i].format == format)
            return &TELEMETRY_FORMATS[i];
    }
    return nullptr;
}

const TelemetryFormatRow* findTelemetryFormatNamed(const WCHAR* name)
{
    for (int i = 0; i < TELEMETRY_FORMAT_COUNT; ++i) {
        const char* own = TELEMETRY_FORMATS[i].name;
        int k = 0;
        // Exact and case-sensitive: "ac" against L"acc" stops at k=2, where own ends but name does
        // not, so no match.
        while (own[k] && (WCHAR)own[k] == name[k])
            ++k;
        if (!own[k] && !name[k])
            return &TELEMETRY_FORMATS[i];
    }
    return nullptr;
}

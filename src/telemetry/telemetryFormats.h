// Every telemetry format the program knows, one row each, the way a driver
// table ties its drivers together: the name --telemetry takes, the kind of
// source, the default port and address, the decoder, and for a game that
// serves its telemetry on request (Assetto Corsa) what a client says to it.
// `auto` runs every row that is marked for it.
#pragma once

#include "platform.h"

#include "telemetry/telemetryFormat.h"
#include "telemetry/sharedMemory/mappingState.h"
#include "telemetry/telemetrySample.h"

// A pure decoder: bytes and length in, a sample out; `last` is what this
// format gave before, for the formats whose packets carry parts (F1's speed
// and its top come in separate packets). Not valid: not this format's data,
// and skipped.
typedef TelemetrySample (*TelemetryDecoder)(const unsigned char* bytes, int length, const TelemetrySample& last);

// A source read in turn by the receiver thread, with no socket (a game's
// shared memory): returns true and fills `sample` when it has a new one.
typedef bool (*TelemetryPoller)(TelemetrySample& sample);

enum TelemetrySourceKind {
    SOURCE_LISTENER,     // a UDP socket on our port, to which the game sends
    SOURCE_GAME_SERVER,  // a UDP socket that asks the game at its port, and reads its answers
    SOURCE_POLLED,       // no socket: `poll` is called about every POLL_INTERVAL_MS
};

// What a client says to a game that serves its telemetry.
struct GameServerTalk {
    const unsigned char* hello;      // the handshake, sent until the game answers
    int helloLength;
    const unsigned char* subscribe;  // sent after the handshake's answer
    int subscribeLength;
    const unsigned char* goodbye;    // sent when the program ends
    int goodbyeLength;
    bool (*isHelloReply)(const unsigned char* bytes, int length);
    DWORD askAgainMs;                // the handshake again when nothing came for this long
};

struct TelemetryFormatRow {
    TelemetryFormat format;
    const char* name;              // as --telemetry takes it
    TelemetrySourceKind kind;
    unsigned short port;           // listened on, or (game server) where the game is asked
    unsigned short secondAutoPort; // auto listens here too (BeamNG's usual OutGauge port); 0 for none
    const char* address;           // listened on unless --listen says otherwise; a game server's own address
    TelemetryDecoder decode;       // SOURCE_LISTENER and SOURCE_GAME_SERVER
    const GameServerTalk* talk;    // SOURCE_GAME_SERVER only
    TelemetryPoller poll;          // SOURCE_POLLED only
    SharedMemoryGame mapped = SHARED_MEMORY_GAMES;  // SOURCE_POLLED: whose mappings it reads
};

extern const TelemetryFormatRow TELEMETRY_FORMATS[];
extern const int TELEMETRY_FORMAT_COUNT;

// The row of a format, or nullptr for auto.
const TelemetryFormatRow* findTelemetryFormat(TelemetryFormat format);

// The row whose name is `name`, or nullptr.
const TelemetryFormatRow* findTelemetryFormatNamed(const WCHAR* name);

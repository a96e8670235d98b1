// Assetto Corsa's (the 2014 game's) UDP telemetry. The game listens on port
// 9996 and answers a client: to the handshake (three i32: identifier 1,
// version 1, operation 0) with 408 bytes that begin with the car's name in
// UTF-16 (100 bytes, ended by '%'); after the subscription (operation 1) with
// one 328-byte update per physics step: 'a' at 0, the rev limiter flag u8 at
// 25, the throttle f32 at 56 (0 to 1), the engine speed f32 at 68 (rpm).
// Operation 3 says goodbye. The game sends no top speed: it is learned.
#pragma once

#include "telemetry/telemetrySample.h"

const int AC_REQUEST_SIZE = 12;
const int AC_HANDSHAKE = 0;
const int AC_SUBSCRIBE_UPDATES = 1;
const int AC_GOODBYE = 3;
const int AC_HANDSHAKE_REPLY_SIZE = 408;
const int AC_CAR_NAME_BYTES = 100;
const int AC_UPDATE_SIZE = 328;
const int AC_LIMITER_OFFSET = 25;
const int AC_THROTTLE_OFFSET = 56;
const int AC_RPM_OFFSET = 68;

// A handshake reply gives the car's name (the speed is what the last update
// gave); an update gives the speed and keeps the name. Any other size: not
// valid. Reads nothing past `length`.
TelemetrySample decodeAssettoCorsa(const unsigned char* bytes, int length, const TelemetrySample& last);

// True for the reply to the handshake, after which the client subscribes.
bool isAssettoCorsaHandshakeReply(const unsigned char* bytes, int length);

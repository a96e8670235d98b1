// Project CARS 2's and Automobilista 2's UDP datagrams (the SMS protocol,
// version 2), sent to port 5606. Little-endian. Every packet starts with a
// header whose packet type is u8 at 10. Car physics (type 0, 538 bytes from
// Project CARS 2, 559 from later versions and Automobilista 2): throttle u8
// at 30 (0 to 255), engine speed u16 at 40 and its top u16 at 42 (rpm). Game
// state (type 4, 24 bytes): the low three bits of byte 14, 2 while playing
// (1 menus, 3 paused, 6 and 7 replays). Each kind carries over what the other
// gave last.
#pragma once

#include "telemetry/telemetrySample.h"

const int PCARS2_PACKET_TYPE_OFFSET = 10;
const int PCARS2_PHYSICS_PACKET = 0;
const int PCARS2_GAME_STATE_PACKET = 4;
const int PCARS2_PHYSICS_SIZE = 538;
const int PCARS2_PHYSICS_LONGER_SIZE = 559;
const int PCARS2_GAME_STATE_SIZE = 24;
const int PCARS2_THROTTLE_OFFSET = 30;
const int PCARS2_RPM_OFFSET = 40;
const int PCARS2_MAX_RPM_OFFSET = 42;
const int PCARS2_GAME_STATE_OFFSET = 14;
const int PCARS2_PLAYING = 2;

// Any other packet type or size: not valid. Reads nothing past `length`.
TelemetrySample decodePcars2(const unsigned char* bytes, int length, const TelemetrySample& last);

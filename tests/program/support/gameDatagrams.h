// Datagrams shaped as the games send them, built here from the published
// layouts independently of the program's decoders, for the decoder tables
// and the program's receiver tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

void putU16(Bytes& bytes, size_t offset, uint16_t value);
void putU32(Bytes& bytes, size_t offset, uint32_t value);
void putF32(Bytes& bytes, size_t offset, float value);

// F1 car telemetry (packet 6) of a format year: every car has its own engine
// speed (9000 + 11 × index), the player's is `rpm` with its rev lights at
// `revPercent`. `extra` bytes are added to (or, negative, cut from) the size.
Bytes f1Telemetry(int year, int player, uint16_t rpm, int revPercent, int extra = 0);
// F1 car status (packet 7): every car's maxRPM is 11000 + 13 × index, the player's `maxRpm`.
Bytes f1Status(int year, int player, uint16_t maxRpm, bool pitLimiter, int extra = 0);
// Any other F1 packet kind (motion, 0) of a plausible size.
Bytes f1OtherPacket(int year, int kind);

// DiRT Rally 2.0's extradata="3": 66 floats, speeds in radians per second.
Bytes extradata(float rpmRadiansPerSecond, float maxRadiansPerSecond, float throttle, size_t length = 264);

// Project CARS 2 / Automobilista 2 car physics (538 or 559 bytes) and game state (24 bytes).
Bytes pcars2Physics(size_t length, uint16_t rpm, uint16_t maxRpm, uint8_t throttle);
Bytes pcars2GameState(int state);

// Assetto Corsa: the 408-byte handshake reply naming the car, and a 328-byte update.
Bytes acHandshakeReply(const std::string& car);
Bytes acUpdate(float rpm, float gas, bool limiter, size_t length = 328);

// The 12 bytes a client sends to Assetto Corsa: identifier 1, version 1, operation.
Bytes acRequest(int operation);

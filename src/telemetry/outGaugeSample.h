// The OutGauge datagram of LFS and BeamNG.drive. Little-endian; the fields
// used here: the car's short name at 4 (4 bytes), the engine speed at 16
// (float, rpm), the engine's temperature at 24 and the fuel level at 28
// (floats; in BeamNG the driven vehicle's own, so they jump when it changes), the lights the car has at 40 and the lights shown now at 44
// (bit 0: the shift light, bit 3: the pit limiter), the throttle at 48
// (float, 0 to 1). LFS sends 92 bytes, or 96 with the optional id; BeamNG
// sends 96 or more.
#pragma once

#include "telemetry/telemetrySample.h"

#include <cstdint>

// LFS sends 92 bytes (96 with its id), BeamNG 96 or more; OutSim, often sent
// to the same port, 64 or 68. Started plainly any datagram of 20 bytes is read.
const int OUTGAUGE_SMALLEST_SIZE = 92;
const int OUTGAUGE_CAR_OFFSET = 4;
const int OUTGAUGE_CAR_LENGTH = 4;
const int OUTGAUGE_RPM_OFFSET = 16;
const int OUTGAUGE_ENGINE_TEMPERATURE_OFFSET = 24;
const int OUTGAUGE_FUEL_OFFSET = 28;
const int OUTGAUGE_DASH_LIGHTS_OFFSET = 40;
const int OUTGAUGE_SHOW_LIGHTS_OFFSET = 44;
const int OUTGAUGE_THROTTLE_OFFSET = 48;
const uint32_t OUTGAUGE_SHIFT_LIGHT = 0x1;  // DL_SHIFT
const uint32_t OUTGAUGE_PIT_LIMITER = 0x8;  // DL_PITSPEED

// A datagram shorter than 20 bytes carries no engine speed and is not valid;
// the temperature and fuel need 32 bytes, the lights 48 and the throttle 52. Reads nothing past `length`.
// This is the reading of the plain start too, which passes the whole buffer.
TelemetrySample readOutGauge(const unsigned char* bytes, int length);

// With options: as readOutGauge, but a datagram that begins with "BNG1"
// (BeamNG's motion protocol, often sent to the same port) is not OutGauge.
TelemetrySample decodeOutGauge(const unsigned char* bytes, int length, const TelemetrySample& last);

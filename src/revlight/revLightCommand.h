// The input record of the wheel driver's rev-light escape command. The driver
// reads it as it lies in memory, so its layout is fixed: 20 bytes,
// little-endian, no gaps.
#pragma once

#include <cstddef>
#include <cstdint>

const uint32_t REV_LIGHT_ESCAPE_COMMAND = 0;
const uint32_t REV_LIGHT_COMMAND_VERSION = 1;
const float FIRST_LIGHT_RPM = 4000.0f;
const float RED_LINE_RPM = 7500.0f;
// Sent whenever the speed we have is below the floor: before the first
// datagram, or when the receiver could not be set up.
const float FALLBACK_RPM = 5000.0f;
const float LOWEST_SHOWN_RPM = 100.0f;

struct RevLightCommand {
    uint32_t size;
    uint32_t version;
    float currentRpm;
    float firstLightRpm;
    float redLineRpm;
};

static_assert(sizeof(RevLightCommand) == 20, "the driver expects 20 bytes");
static_assert(offsetof(RevLightCommand, size) == 0, "RevLightCommand layout");
static_assert(offsetof(RevLightCommand, version) == 4, "RevLightCommand layout");
static_assert(offsetof(RevLightCommand, currentRpm) == 8, "RevLightCommand layout");
static_assert(offsetof(RevLightCommand, firstLightRpm) == 12, "RevLightCommand layout");
static_assert(offsetof(RevLightCommand, redLineRpm) == 16, "RevLightCommand layout");

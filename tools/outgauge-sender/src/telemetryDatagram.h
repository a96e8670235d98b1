// The datagram a game would send for one moment of the engine: OutGauge as LFS lays
// it out, or Forza's "Data Out", with what the user chose on the command line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "datagramSink.h"
#include "forzaPacket.h"
#include "speedSource.h"

enum class TelemetryFormat { outgauge, forza };

// The OutGauge ShowLights bit of the game's shift light.
constexpr std::uint32_t outGaugeShiftLight = 0x1u;  // DL_SHIFT

// The shift light comes on at this share of the engine's top speed, as in a game.
constexpr double shiftLightShare = 0.97;

struct DatagramSettings {
    TelemetryFormat format = TelemetryFormat::outgauge;
    std::string car = "TG";                     // OutGauge's car name, at most 4 characters
    std::optional<float> topRpm;                // the engine's top speed, when known
    float idleRpm = 0.0f;                       // Forza's EngineIdleRpm
    bool raceOn = true;                         // Forza's IsRaceOn
    std::size_t forzaSize = forzaHorizonDashSize;
};

// Whether a game would show its shift light at this engine speed.
bool shiftLightOn(float rpm, const std::optional<float>& topRpm);

// The datagram for the engine's state `seconds` into the session.
Datagram datagramFor(const EngineSample& sample, double seconds, const DatagramSettings& settings);

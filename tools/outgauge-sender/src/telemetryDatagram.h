// The datagram a game would send for one moment of the engine: OutGauge as LFS lays
// it out, Forza's "Data Out", F1's, DiRT's extradata or Project CARS 2's, with what
// the user chose on the command line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "datagramSink.h"
#include "forzaPacket.h"
#include "speedSource.h"

enum class TelemetryFormat { outgauge, forza, codemastersF1, extradata, pcars2, ac };

// The OutGauge ShowLights bit of the game's shift light.
constexpr std::uint32_t outGaugeShiftLight = 0x1u;  // DL_SHIFT

// The shift light comes on at this share of the engine's top speed, as in a game.
constexpr double shiftLightShare = 0.97;

struct DatagramSettings {
    TelemetryFormat format = TelemetryFormat::outgauge;
    std::string car = "TG";                     // OutGauge's car name (at most 4 characters) or Assetto Corsa's
    std::optional<float> topRpm;                // the engine's top speed, when known
    float idleRpm = 0.0f;                       // Forza's EngineIdleRpm
    bool raceOn = true;                         // Forza's IsRaceOn
    std::size_t forzaSize = forzaHorizonDashSize;
    int f1Year = 2024;                          // the F1 packet format
};

// Whether a game would show its shift light at this engine speed.
bool shiftLightOn(float rpm, const std::optional<float>& topRpm);

// The datagram for the engine's state `seconds` into the session, the
// `index`th of the session: the formats of two packet kinds send them in
// turn (F1: telemetry, then status; Project CARS 2: a game state every tenth).
Datagram datagramFor(const EngineSample& sample, double seconds, const DatagramSettings& settings,
                     std::uint64_t index = 0);

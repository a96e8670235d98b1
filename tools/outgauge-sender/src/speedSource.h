// Where the engine speed comes from: a fixed value, the built-in drive or a CSV trace.
#pragma once

#include <optional>

// Far above any engine, low enough to stay an ordinary float in the datagram.
constexpr double maxEngineRpm = 100000.0;

struct EngineSample {
    float rpm = 0.0f;
    int gear = 0;          // -1 reverse, 0 neutral, 1 first, ...
    float speed = 0.0f;    // metres per second
    float throttle = 0.0f; // 0 to 1
    float brake = 0.0f;    // 0 to 1
};

class SpeedSource {
public:
    virtual ~SpeedSource() = default;

    // The car's state `seconds` after the start of sending.
    virtual EngineSample at(double seconds) const = 0;

    // The time of the last sample for a source that ends; none for one that runs on.
    virtual std::optional<double> endSeconds() const { return std::nullopt; }
};

// Sending on a schedule: datagram i goes out i / rate seconds after the first, each
// carrying the source's state for that moment, until a count, a duration or the end
// of the source is reached, or a stop is asked for.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "datagramSink.h"
#include "speedSource.h"
#include "telemetryDatagram.h"

// Waits until a moment of the schedule; false when the sender should stop instead.
class Pacer {
public:
    virtual ~Pacer() = default;
    virtual bool waitUntil(double seconds) = 0;
};

// Sleeps to absolute deadlines on the steady clock, so a late wake-up shortens the
// next wait instead of slowing the whole schedule down. Starts counting on the first call.
class SteadyPacer : public Pacer {
public:
    explicit SteadyPacer(const std::atomic<bool>& stopRequested) : stopRequested_(stopRequested) {}
    bool waitUntil(double seconds) override;

private:
    const std::atomic<bool>& stopRequested_;
    std::optional<std::chrono::steady_clock::time_point> start_;
};

struct SessionSettings {
    double rate = 100.0;
    std::optional<std::uint64_t> count;
    std::optional<double> duration;
};

struct SessionResult {
    std::uint64_t sent = 0;
    float lowestRpm = 0.0f;   // meaningful once something was sent
    float highestRpm = 0.0f;
    std::uint64_t shiftLightOn = 0;  // datagrams sent with the game's shift light on
    std::string error;        // why sending stopped early, if it failed
};

SessionResult runSession(const SessionSettings& settings, const DatagramSettings& datagram,
                         const SpeedSource& source, DatagramSink& sink, Pacer& pacer);

#include "revlight/revLightPlan.h"

#include "revlight/revLightCommand.h"
#include "revlight/updateThread.h"

#include <cmath>
#include <cstring>

// Forza always sends its top speed (0 in its menus); the other games when
// their datagram carries one.
static bool sendsTopRpm(const Options& options, const TelemetryReading& latest)
{
    if (!latest.telemetry.datagrams)
        return options.telemetry == TELEMETRY_FORZA;
    return options.telemetry == TELEMETRY_FORZA || latest.telemetry.sample.topRpm > 0.0f;
}

// The game's top speed, or the learned one; 0 while there is none.
static float topRpmFor(const RevLightState& state, const Options& options, const TelemetryReading& latest)
{
    // The top speed of any game that sends one; learned for those that send none.
    if (sendsTopRpm(options, latest)) {
        float top = latest.telemetry.sample.topRpm;
        // A figure no engine has is a broken datagram, and left out.
        return top >= LOWEST_SHOWN_RPM && top <= HIGHEST_TOP_RPM ? top : 0.0f;
    }
    return learnedTopRpm(state.learner);
}

static void chooseRange(RevLightPlan& plan, const RevLightState& state, const Options& options,
                        const TelemetryReading& latest)
{
    plan.firstLightRpm = options.firstLightRpm;
    plan.redLineRpm = options.redLineRpm;
    if (options.range != RANGE_AUTO)
        return;
    float top = topRpmFor(state, options, latest);
    if (top > 0.0f) {
        plan.redLineRpm = AUTO_RED_LINE_SHARE * top;
        plan.firstLightRpm = AUTO_FIRST_LIGHT_SHARE * plan.redLineRpm;
    } else {
        // Until the car's top speed is known, the plain range holds.
        plan.firstLightRpm = FIRST_LIGHT_RPM;
        plan.redLineRpm = RED_LINE_RPM;
    }
}

static bool isQuiet(const RevLightState& state, const Options& options, const TelemetryReading& latest, DWORD now)
{
    if (options.offAfterMs == 0)
        return false;
    if (latest.telemetry.datagrams && !latest.telemetry.sample.raceOn)
        return true;
    // Signed, so that a datagram stamped just after this cycle's time is not "long ago".
    return (LONG)(now - state.quietSince) >= (LONG)options.offAfterMs;
}

RevLightPlan planRevLights(RevLightState& state, const Options& options, const TelemetryReading& latest, DWORD now)
{
    if (!state.started) {
        state.started = true;
        state.quietSince = now;
    }
    const SharedTelemetry& telemetry = latest.telemetry;
    if (latest.available && telemetry.datagrams != state.datagramsSeen) {
        state.datagramsSeen = telemetry.datagrams;
        state.quietSince = telemetry.receivedAt;
        if (options.range == RANGE_AUTO && !sendsTopRpm(options, latest))
            learnFromSample(state.learner, telemetry.sample, telemetry.receivedAt);
    }

    RevLightPlan plan = {};
    chooseRange(plan, state, options, latest);
    plan.currentRpm = revLightValue(latest.rpm);
    if (telemetry.datagrams) {
        memcpy(plan.car, telemetry.sample.car, sizeof(plan.car));
        memcpy(plan.game, telemetry.sample.game, sizeof(plan.game));
        plan.game[sizeof(plan.game) - 1] = 0;
    }

    if (isQuiet(state, options, latest, now)) {
        // Out means out: 0 rpm, not the fallback that says "no telemetry yet".
        plan.currentRpm = 0.0f;
        plan.lightsOut = true;
        state.flashing = false;
        return plan;
    }

    if (options.flash) {
        bool atRedLine = latest.rpm >= LOWEST_SHOWN_RPM && latest.rpm >= plan.redLineRpm;
        bool shiftLight = telemetry.datagrams && telemetry.sample.shiftLight;
        if (atRedLine || shiftLight) {
            if (!state.flashing) {
                state.flashing = true;
                state.flashStart = now;
            }
            bool on = ((now - state.flashStart) / FLASH_HALF_PERIOD_MS) % 2 == 0;
            plan.currentRpm = on ? plan.redLineRpm : 0.0f;
        } else {
            state.flashing = false;
        }
    }
    return plan;
}

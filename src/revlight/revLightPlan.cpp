#include "revlight/revLightPlan.h"

#include "revlight/revLightCommand.h"

#include <cmath>
#include <cstring>

float revLightValue(float published)
{
    if (published < LOWEST_SHOWN_RPM)
        return FALLBACK_RPM;
    return published;
}

static bool usableRpm(float rpm)
{
    return std::isfinite(rpm) && rpm >= LOWEST_SHOWN_RPM && rpm <= HIGHEST_TOP_RPM;
}

static void redLineAt(RevLightPlan& plan, float redLine, RangeSource source)
{
    plan.redLineRpm = redLine;
    plan.firstLightRpm = AUTO_FIRST_LIGHT_SHARE * redLine;
    plan.rangeSource = source;
}

// The red line at the game's own lights where it sends them, else at the car's
// shift point, else at 97 % of its top speed; until one is known, the plain range.
static void chooseAutoRange(RevLightPlan& plan, const RevLightState& state, const TelemetryReading& latest)
{
    plan.firstLightRpm = FIRST_LIGHT_RPM;
    plan.redLineRpm = RED_LINE_RPM;
    if (!latest.telemetry.datagrams)
        return;
    const TelemetrySample& sample = latest.telemetry.sample;
    const LearnedCar* car = currentCar(state.learner);
    if (car && car->handSet && (car->shiftRpm > 0.0f || car->topRpm > 0.0f)) {
        redLineAt(plan, car->shiftRpm > 0.0f ? car->shiftRpm : AUTO_RED_LINE_SHARE * car->topRpm, RANGE_SET_BY_HAND);
    } else if (usableRpm(sample.allLightsRpm)) {
        redLineAt(plan, sample.allLightsRpm, RANGE_FROM_GAME);
        if (usableRpm(sample.firstLightRpm) && sample.firstLightRpm < sample.allLightsRpm)
            plan.firstLightRpm = sample.firstLightRpm;
    } else if (car && car->shiftRpm > 0.0f) {
        redLineAt(plan, car->shiftRpm, car->shiftFromGame ? RANGE_FROM_GAME : RANGE_FROM_SHIFT_LIGHT);
    } else if (car && car->topRpm > 0.0f) {
        redLineAt(plan, AUTO_RED_LINE_SHARE * car->topRpm, car->topFromGame ? RANGE_FROM_GAME : RANGE_LEARNED);
    }
}

// Counts the silence cycle by cycle, so that however long it lasts it never
// turns into "just now" (a difference of tick counts would after 24.9 days).
static void countSilence(RevLightState& state, const TelemetryReading& latest, DWORD now, bool newDatagram)
{
    if (!state.started) {
        state.started = true;
        state.lastCycle = now;
        state.quietMs = 0;
    }
    DWORD sinceLastCycle = now - state.lastCycle;
    state.lastCycle = now;
    state.quietMs = state.quietMs + sinceLastCycle < state.quietMs ? 0xFFFFFFFF : state.quietMs + sinceLastCycle;
    if (newDatagram) {
        // Signed, so that a datagram stamped just after this cycle's time is not "long ago".
        LONG age = (LONG)(now - latest.telemetry.receivedAt);
        state.quietMs = age > 0 ? (DWORD)age : 0;
    }
}

static bool isQuiet(const RevLightState& state, const Options& options, const TelemetryReading& latest)
{
    if (options.offAfterMs == 0)
        return false;
    if (latest.telemetry.datagrams && !latest.telemetry.sample.raceOn)
        return true;
    return state.quietMs >= options.offAfterMs;
}

// The pit limiter, as a real car's dash shows it: the first light blinks slowly, the others stay off.
static bool showPitLimiter(RevLightPlan& plan, RevLightState& state, const TelemetryReading& latest, DWORD now)
{
    if (!latest.telemetry.datagrams || !latest.telemetry.sample.pitLimiter) {
        state.pitBlinking = false;
        return false;
    }
    if (!state.pitBlinking) {
        state.pitBlinking = true;
        state.pitStart = now;
    }
    bool on = ((now - state.pitStart) / PIT_HALF_PERIOD_MS) % 2 == 0;
    plan.currentRpm = on ? plan.firstLightRpm : 0.0f;
    state.flashing = false;
    return true;
}

// All lights blink at the red line (or where the game says to blink) and with
// the game's shift light, in whole periods: a blink ends only at the end of a
// period, once the speed is below 98 % of where it began and the light is off.
static void showFlash(RevLightPlan& plan, RevLightState& state, const TelemetryReading& latest, DWORD now)
{
    const TelemetrySample& sample = latest.telemetry.sample;
    float blinkAt = latest.telemetry.datagrams && usableRpm(sample.blinkRpm) ? sample.blinkRpm : plan.redLineRpm;
    bool shiftLight = latest.telemetry.datagrams && sample.shiftLight;
    bool shown = latest.rpm >= LOWEST_SHOWN_RPM;
    if (!state.flashing) {
        if (!(shown && latest.rpm >= blinkAt) && !shiftLight)
            return;
        state.flashing = true;
        state.flashStart = now;
        state.flashPeriod = 0;
    }
    DWORD period = (now - state.flashStart) / (2 * FLASH_HALF_PERIOD_MS);
    bool ending = !(shown && latest.rpm >= FLASH_STOP_SHARE * blinkAt) && !shiftLight;
    if (ending && period != state.flashPeriod) {
        state.flashing = false;
        return;
    }
    state.flashPeriod = period;
    bool on = ((now - state.flashStart) / FLASH_HALF_PERIOD_MS) % 2 == 0;
    plan.currentRpm = on ? plan.redLineRpm : 0.0f;
}

RevLightPlan planRevLights(RevLightState& state, const Options& options, const TelemetryReading& latest, DWORD now)
{
    const SharedTelemetry& telemetry = latest.telemetry;
    bool newDatagram = latest.available && telemetry.datagrams != state.datagramsSeen;
    countSilence(state, latest, now, newDatagram);
    if (newDatagram) {
        state.datagramsSeen = telemetry.datagrams;
        if (options.range == RANGE_AUTO && !latest.learned)
            learnFromSample(state.learner, telemetry.sample, telemetry.receivedAt);
    }

    RevLightPlan plan = {};
    plan.rangeSource = RANGE_FROM_OPTIONS;
    plan.firstLightRpm = options.firstLightRpm;
    plan.redLineRpm = options.redLineRpm;
    if (options.range == RANGE_AUTO)
        chooseAutoRange(plan, state, latest);
    plan.currentRpm = revLightValue(latest.rpm);
    if (telemetry.datagrams) {
        memcpy(plan.car, telemetry.sample.car, sizeof(plan.car));
        // With options, an engine that is off (or stalled) lights nothing; the
        // fallback says "no telemetry yet" only until the game has sent data.
        if (options.given && latest.rpm < LOWEST_SHOWN_RPM)
            plan.currentRpm = 0.0f;
        memcpy(plan.game, telemetry.sample.game, sizeof(plan.game));
        plan.game[sizeof(plan.game) - 1] = 0;
    }

    if (isQuiet(state, options, latest)) {
        // Out means out: 0 rpm, not the fallback that says "no telemetry yet".
        plan.currentRpm = 0.0f;
        plan.lightsOut = true;
        state.flashing = false;
        state.pitBlinking = false;
        return plan;
    }

    // A game that names its car by the top speed it sends in a packet of its
    // own (F1's car status) has no car for a moment when a session begins:
    // until it comes, the plain red line is no red line of the car's.
    bool carComing = options.range == RANGE_AUTO && telemetry.datagrams && telemetry.sample.namesCarByTopRpm &&
                     !telemetry.sample.car[0];
    if (options.flash && !showPitLimiter(plan, state, latest, now)) {
        if (carComing)
            state.flashing = false;
        else
            showFlash(plan, state, latest, now);
    }
    return plan;
}

// The one-line status that the update cycle writes into the status box.
#pragma once

#include "revlight/describeResult.h"
#include "revlight/revLightPlan.h"

// "%g" of a float never needs more than 15 characters ("-3.40282e+38" is 12).
struct SpeedText {
    char text[16];
};

// wsprintfW never writes more than 1024 characters, so a buffer of that size
// can never cut the line short.
struct StatusLine {
    WCHAR text[1024];
};

// The field that options add at the end: " Range: FIRST-RED" in whole rpm,
// the car's name (or else the game's) in parentheses, and " Off" while the
// lights are out. Empty when the program was started plainly.
struct RangeText {
    WCHAR text[80] = {};
};

SpeedText formatSpeed(float rpm);

RangeText formatRange(const RevLightPlan& plan);

StatusLine formatStatusLine(const ResultText& poll, const ResultText& acquire, const ResultText& send,
                            LONG xAxis, DWORD acquireCount, const SpeedText& speed,
                            const RangeText& range = RangeText{});

// The one-line status that the update cycle writes into the status box.
#pragma once

#include "revlight/describeResult.h"

// "%g" of a float never needs more than 15 characters ("-3.40282e+38" is 12).
struct SpeedText {
    char text[16];
};

// wsprintfW never writes more than 1024 characters, so a buffer of that size
// can never cut the line short.
struct StatusLine {
    WCHAR text[1024];
};

SpeedText formatSpeed(float rpm);

StatusLine formatStatusLine(const ResultText& poll, const ResultText& acquire, const ResultText& send,
                            LONG xAxis, DWORD acquireCount, const SpeedText& speed);

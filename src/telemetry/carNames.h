// Names for the cars of games that send none, made from what they do send,
// so that each car keeps its own red line: Forza's number of the car in its
// list ("car 2345"), and for F1, the DiRT and WRC games and the SMS games the
// game and the car's top speed as the game gives it ("F1 2024, 13000").
#pragma once

#include "telemetry/telemetrySample.h"

// "car 2345"; a number of 0 or below is no car, and leaves the name empty.
void nameCarByNumber(TelemetrySample& sample, long number);

// "F1 2024, 13000" from the sample's game and its top speed (whole rpm);
// empty while the top speed is not known. Marks the sample as one whose car is
// named so (F1 sends the top speed in a packet of its own, after the speed).
void nameCarByTopRpm(TelemetrySample& sample);

// True when a car of `source` may be named `name`: any name for a game that
// names its cars, the form above for a game that does not. A red-lines line
// of another name could never match a car.
bool carNameFitsSource(const char* source, const unsigned char* name, int length);

// For the note on a line that does not fit: how the source's cars are named,
// or null for a game that names its cars.
const char* carNameForm(const char* source);

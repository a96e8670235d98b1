// The shared-memory sources: one poller per game for the table of formats
// (SOURCE_POLLED), called by the receiver thread about every 10 ms. Each
// looks for its game's mappings about once a second while they are missing,
// takes a consistent copy at each poll, and answers a sample only when the
// game wrote something new (its counters moved, or its state changed). When
// the game ends (its state says so, its counters go back or stand still for
// two seconds) every handle is let go and the mappings are looked for again.
#pragma once

#include "telemetry/sharedMemory/mappingState.h"
#include "telemetry/telemetrySample.h"

const DWORD MAPPING_LOOK_AGAIN_MS = 1000;
const DWORD POLL_INTERVAL_MS = 10;  // an open game's frames are looked for this often
const DWORD MAPPING_STANDING_STILL_MS = 2000;

bool pollIRacing(TelemetrySample& sample);
bool pollAssetto(TelemetrySample& sample);
bool pollPcars2Memory(TelemetrySample& sample);
bool pollRaceRoom(TelemetrySample& sample);
bool pollLmu(TelemetrySample& sample);
bool pollRFactor2(TelemetrySample& sample);

// True while the game's mappings are open (its game or a bridge is there).
bool sharedMemoryGameIsOpen(SharedMemoryGame which);

// Milliseconds the game adds to the poll interval's wait: none while it is
// open (or not yet looked for), else until its mappings are looked for again.
DWORD sharedMemoryGameDueIn(SharedMemoryGame which, DWORD now);

// The note while the game's mappings are missing: its name, the mapping
// waited for and what to do.
void formatWaitingNote(SharedMemoryGame which, WCHAR (&text)[256]);

// Lets go of every game's mappings: at the end of the receiver thread.
void closeSharedMemorySources();

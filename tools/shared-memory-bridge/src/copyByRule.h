// A consistent copy of one of a game's mappings, by the rule of that game: the program's own
// consistent copies (src/telemetry/sharedMemory), the same code the readers use.
#pragma once

#include <windows.h>

#include <cstddef>

#include "knownGames.h"

// Fills `snapshot` (the view's size) from `live`; false when this round gave no consistent
// copy (the game kept writing, LMU's lock stayed busy): the caller tries again next round.
// `lmuLock` is LMU's lock mapping (null when not open), `lmuEvent` its event (may be null).
// A view too short for its rule, or RaceRoom of a layout we do not know, is copied as it
// is: the reader of the file rejects it just as it would the game's own mapping.
bool copyByRule(CopyRule rule, const unsigned char* live, size_t size, unsigned char* snapshot,
                unsigned char* lmuLock, HANDLE lmuEvent);

// The games whose named mappings the bridge copies, taken from the program's
// table of shared-memory games: for each mapping its file and the rule by
// which a copy of it is consistent.
#pragma once

#include <cstddef>

#include "telemetry/sharedMemory/sharedMemoryGames.h"

struct KnownMapping {
    const wchar_t* name;      // as the game names it
    const wchar_t* fileName;  // the copy's file name: the name without "Local\"
    CopyRule rule;
};

struct KnownGame {
    const wchar_t* title;
    KnownMapping mappings[MOST_SHARED_MEMORY_PAGES];  // the first one says whether the game runs
    int mappingCount;
};

extern const KnownGame* const knownGames;
extern const int knownGameCount;

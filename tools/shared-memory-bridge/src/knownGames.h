// The games whose named mappings the bridge copies, and for each mapping the rule by which a
// copy of it is consistent (TELEMETRY-FORMATS.md, "Shared memory").
#pragma once

#include <cstddef>

enum class CopyRule {
    iracing,       // the newest row's tick count unchanged across the copy
    assettoPaged,  // packetId at 0 unchanged across the copy
    assettoStatic, // written once per session: no counter
    pcars2,        // sequence number even and unchanged across the copy
    raceroom,      // the player's simulation tick unchanged across the copy
    rfactor2,      // versionUpdateBegin equal to versionUpdateEnd, before and after
    lmuData,       // copied while holding LMU's lock
    lmuLock,       // LMU's lock itself: never copied; its file is our lock with the reader
};

struct KnownMapping {
    const wchar_t* name;      // as the game names it
    const wchar_t* fileName;  // the copy's file name: the name without "Local\"
    CopyRule rule;
};

struct KnownGame {
    const wchar_t* title;
    KnownMapping mappings[3];  // the first one says whether the game runs
    int mappingCount;
};

extern const KnownGame knownGames[];
extern const int knownGameCount;

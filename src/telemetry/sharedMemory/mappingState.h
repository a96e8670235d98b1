// What the shared-memory readers keep between polls: each game's open
// mappings, their snapshots and the counter that tells a new frame. Part of
// the process state, so that a test starts each case from none. Plain
// arrays: no C++ library container in the Windows executable.
#pragma once

#include "platform.h"

#include "telemetry/sharedMemory/sharedMemorySample.h"

#include <cstdint>

enum SharedMemoryGame {
    GAME_IRACING,
    GAME_ASSETTO,
    GAME_PCARS2,
    GAME_RACEROOM,
    GAME_LMU,
    GAME_RFACTOR2,
    SHARED_MEMORY_GAMES,
};

const int MOST_PAGES = 3;

struct MappedView {
    HANDLE mapping = nullptr;
    unsigned char* bytes = nullptr;
    size_t size = 0;
};

struct GameMappings {
    bool open = false;
    MappedView pages[MOST_PAGES];
    unsigned char* snapshots[MOST_PAGES] = {};  // one per page, of its size, while open
    MappedView lock;            // LMU's lock, mapped writable; none on a copy that has no lock file
    HANDLE lockEvent = nullptr; // LMU's event, set when the game waits for the lock
    DWORD lastOpenTry = 0;      // GetTickCount of the last try while closed
    bool triedToOpen = false;
    bool stampKnown = false;
    uint64_t stamp = 0;         // the game's counters at the last frame published
    DWORD stampChangedAt = 0;
    int32_t sessionUpdate = 0;  // iRacing: the session text read last
    bool sessionRead = false;
    IRacingSession session;
    bool unknownLayoutNamed = false;  // RaceRoom
};

struct SharedMemoryState {
    GameMappings games[SHARED_MEMORY_GAMES];
};

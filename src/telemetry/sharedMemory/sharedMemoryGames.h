// The games that share memory, one row each: the table the program's pollers
// and the bridge's copier both read. Per game its names, its mappings (by
// their names in the layout header) with the rule by which a copy of each is
// consistent, and LMU's lock. Plain data and no platform header, so that the
// bridge builds it as it is.
#pragma once

#include "telemetry/sharedMemory/mappingLayouts.h"

// How a copy of a mapping is consistent (TELEMETRY-FORMATS.md, "Shared memory").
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

const int MOST_SHARED_MEMORY_PAGES = 3;

struct SharedMemoryPage {
    const wchar_t* name;  // as the game names it
    bool required;        // the game is there only when this mapping is
    CopyRule rule;
};

struct SharedMemoryGameRow {
    const wchar_t* title;        // in the program's notes
    const wchar_t* bridgeTitle;  // in the bridge's lines: the games it stands for
    SharedMemoryPage pages[MOST_SHARED_MEMORY_PAGES];
    int pageCount;
    const wchar_t* lockName;   // LMU only: the lock the program takes, a file of its own beside the copy
    const wchar_t* eventName;  // LMU only: set when the game waits for the lock
};

// In the order of the program's SharedMemoryGame.
inline constexpr SharedMemoryGameRow SHARED_MEMORY_GAME_ROWS[] = {
    {L"iRacing", L"iRacing", {{IRACING_MAPPING_NAME, true, CopyRule::iracing}}, 1, nullptr, nullptr},
    {L"Assetto Corsa",
     L"Assetto Corsa / Assetto Corsa Competizione",
     {{ASSETTO_PHYSICS_NAME, true, CopyRule::assettoPaged},
      {ASSETTO_GRAPHICS_NAME, true, CopyRule::assettoPaged},
      {ASSETTO_STATIC_NAME, false, CopyRule::assettoStatic}},
     3, nullptr, nullptr},
    {L"Automobilista 2", L"Automobilista 2 / Project CARS 2", {{PCARS2_MAPPING_NAME, true, CopyRule::pcars2}}, 1,
     nullptr, nullptr},
    {L"RaceRoom", L"RaceRoom", {{RACEROOM_MAPPING_NAME, true, CopyRule::raceroom}}, 1, nullptr, nullptr},
    {L"Le Mans Ultimate", L"Le Mans Ultimate", {{LMU_MAPPING_NAME, true, CopyRule::lmuData}}, 1,
     LMU_LOCK_MAPPING_NAME, LMU_LOCK_EVENT_NAME},
    {L"rFactor 2",
     L"rFactor 2 (shared-memory plugin)",
     {{RFACTOR2_TELEMETRY_NAME, true, CopyRule::rfactor2}, {RFACTOR2_SCORING_NAME, true, CopyRule::rfactor2}},
     2, nullptr, nullptr},
};
constexpr int SHARED_MEMORY_GAME_ROW_COUNT = sizeof(SHARED_MEMORY_GAME_ROWS) / sizeof(SHARED_MEMORY_GAME_ROWS[0]);

// A mapping's file under /dev/shm: its name without Windows' "Local\" prefix.
constexpr const wchar_t* sharedMemoryFileName(const wchar_t* name)
{
    return name[0] == L'L' && name[1] == L'o' && name[2] == L'c' && name[3] == L'a' && name[4] == L'l' &&
                   name[5] == L'\\'
               ? name + 6
               : name;
}

#include "knownGames.h"

#include "telemetry/sharedMemory/mappingLayouts.h"

namespace {

// The copy's file name: the mapping's name without Windows' "Local\" prefix.
constexpr const wchar_t* fileNameOf(const wchar_t* name)
{
    return name[0] == L'L' && name[1] == L'o' && name[2] == L'c' && name[3] == L'a' && name[4] == L'l' &&
                   name[5] == L'\\'
               ? name + 6
               : name;
}

// A mapping by its name in the layout header.
constexpr KnownMapping mapping(const wchar_t* name, CopyRule rule)
{
    return KnownMapping{name, fileNameOf(name), rule};
}

}  // namespace

const KnownGame knownGames[] = {
    {L"iRacing", {mapping(IRACING_MAPPING_NAME, CopyRule::iracing)}, 1},
    {L"Assetto Corsa / Assetto Corsa Competizione",
     {mapping(ASSETTO_PHYSICS_NAME, CopyRule::assettoPaged), mapping(ASSETTO_GRAPHICS_NAME, CopyRule::assettoPaged),
      mapping(ASSETTO_STATIC_NAME, CopyRule::assettoStatic)},
     3},
    {L"Automobilista 2 / Project CARS 2", {mapping(PCARS2_MAPPING_NAME, CopyRule::pcars2)}, 1},
    {L"RaceRoom", {mapping(RACEROOM_MAPPING_NAME, CopyRule::raceroom)}, 1},
    {L"Le Mans Ultimate",
     {mapping(LMU_MAPPING_NAME, CopyRule::lmuData), mapping(LMU_LOCK_MAPPING_NAME, CopyRule::lmuLock)}, 2},
    {L"rFactor 2 (shared-memory plugin)",
     {mapping(RFACTOR2_TELEMETRY_NAME, CopyRule::rfactor2), mapping(RFACTOR2_SCORING_NAME, CopyRule::rfactor2)}, 2},
};
const int knownGameCount = sizeof knownGames / sizeof knownGames[0];

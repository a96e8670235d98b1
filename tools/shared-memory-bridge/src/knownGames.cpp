#include "knownGames.h"

const KnownGame knownGames[] = {
    {L"iRacing", {{L"Local\\IRSDKMemMapFileName", L"IRSDKMemMapFileName", CopyRule::iracing}}, 1},
    {L"Assetto Corsa / Assetto Corsa Competizione",
     {{L"Local\\acpmf_physics", L"acpmf_physics", CopyRule::assettoPaged},
      {L"Local\\acpmf_graphics", L"acpmf_graphics", CopyRule::assettoPaged},
      {L"Local\\acpmf_static", L"acpmf_static", CopyRule::assettoStatic}},
     3},
    {L"Automobilista 2 / Project CARS 2", {{L"$pcars2$", L"$pcars2$", CopyRule::pcars2}}, 1},
    {L"RaceRoom", {{L"$R3E", L"$R3E", CopyRule::raceroom}}, 1},
    {L"Le Mans Ultimate",
     {{L"LMU_Data", L"LMU_Data", CopyRule::lmuData},
      {L"LMU_SharedMemoryLockData", L"LMU_SharedMemoryLockData", CopyRule::lmuLock}},
     2},
    {L"rFactor 2 (shared-memory plugin)",
     {{L"$rFactor2SMMP_Telemetry$", L"$rFactor2SMMP_Telemetry$", CopyRule::rfactor2},
      {L"$rFactor2SMMP_Scoring$", L"$rFactor2SMMP_Scoring$", CopyRule::rfactor2}},
     2},
};
const int knownGameCount = sizeof knownGames / sizeof knownGames[0];

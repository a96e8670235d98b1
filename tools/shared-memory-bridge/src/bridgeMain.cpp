// tachglow-bridge: runs inside a game's Wine or Proton prefix, where the game's named
// mappings can be opened, and copies each one that exists into a file that a native Linux
// program can map (Z:\dev\shm\<name> is /dev/shm/<name>).
//
// Each round (about every 10 ms) every running game's mappings are copied consistently by
// the game's own rule and written into their files when they changed. About once a second
// each game's mappings are closed and opened afresh: our own handle would otherwise keep an
// ended game's mapping alive, and a restarted game makes new ones.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bridgeOptions.h"
#include "copyByRule.h"
#include "outputFile.h"
#include "gameMapping.h"
#include "knownGames.h"
#include "telemetry/sharedMemory/mappingLayouts.h"
#include "writeInPlace.h"

#ifndef TACHGLOW_VERSION
#define TACHGLOW_VERSION "unknown"
#endif

namespace {

const DWORD roundMs = 10;
const ULONGLONG lookAgainMs = 1000;

volatile LONG stopRequested = 0;

BOOL WINAPI onConsoleControl(DWORD)
{
    InterlockedExchange(&stopRequested, 1);
    return TRUE;
}

void say(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    fputws(L"tachglow-bridge: ", stdout);
    vfwprintf(stdout, format, args);
    fputws(L"\n", stdout);
    va_end(args);
    fflush(stdout);
}

struct MappingCopy {
    const KnownMapping* known = nullptr;
    GameMapping live;
    OutputFile file;
    std::vector<unsigned char> fresh, previous;
};

struct GameCopy {
    const KnownGame* known = nullptr;
    MappingCopy mappings[3];
    bool running = false;
    bool failed = false;  // its files could not be written: said once, tried again each second
    HANDLE lmuEvent = nullptr;  // LMU's lock event, set when the game waits for the lock
    ULONGLONG lastLook = 0;
};

DWORD accessFor(CopyRule rule)
{
    // LMU's lock is taken by writing it; every other mapping is only read.
    return rule == CopyRule::lmuLock ? FILE_MAP_ALL_ACCESS : FILE_MAP_READ;
}

void letGo(GameCopy& game)
{
    if (game.lmuEvent) CloseHandle(game.lmuEvent);
    game.lmuEvent = nullptr;
    for (int m = 0; m < game.known->mappingCount; m++) {
        game.mappings[m].live.close();
        game.mappings[m].file.remove();
        game.mappings[m].previous.clear();
    }
}

// Opens (or reopens) each of the game's mappings; false when the game is not running.
bool look(GameCopy& game)
{
    for (int m = 0; m < game.known->mappingCount; m++) game.mappings[m].live.close();
    for (int m = 0; m < game.known->mappingCount; m++) {
        MappingCopy& mc = game.mappings[m];
        bool opened = mc.live.open(mc.known->name, accessFor(mc.known->rule));
        if (m == 0 && !opened) return false;
        if (mc.known->rule == CopyRule::lmuLock && opened && !game.lmuEvent)
            game.lmuEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, LMU_LOCK_EVENT_NAME);
    }
    return true;
}

bool copyRound(GameCopy& game, const std::wstring& folder, std::wstring* error)
{
    MappingCopy* lock = nullptr;
    for (int m = 0; m < game.known->mappingCount; m++)
        if (game.known->mappings[m].rule == CopyRule::lmuLock) lock = &game.mappings[m];
    // Our lock with the Linux reader: made once, all zeros, never the game's own state.
    if (lock && !lock->file.isOpen()) {
        const unsigned char unlocked[8] = {};
        if (!lock->file.create(folder + L"\\" + lock->known->fileName, unlocked, sizeof unlocked, error)) return false;
    }
    unsigned char* gameLock = lock && lock->live.isOpen() ? lock->live.view() : nullptr;
    for (int m = 0; m < game.known->mappingCount; m++) {
        MappingCopy& mc = game.mappings[m];
        CopyRule rule = mc.known->rule;
        if (rule == CopyRule::lmuLock || !mc.live.isOpen()) continue;
        size_t size = mc.live.size();
        mc.fresh.resize(size);
        if (!copyByRule(rule, mc.live.view(), size, mc.fresh.data(), gameLock, game.lmuEvent)) continue;
        if (!mc.file.isOpen() || mc.file.size() != size || mc.previous.size() != size ||
            needsNewFile(rule, mc.previous.data(), mc.fresh.data(), size)) {
            if (!mc.file.create(folder + L"\\" + mc.known->fileName, mc.fresh.data(), size, error)) return false;
        } else if (memcmp(mc.previous.data(), mc.fresh.data(), size) != 0) {
            unsigned char* fileLock = lock && lock->file.isOpen() ? lock->file.view() : nullptr;
            if (!writeInPlace(rule, mc.file.view(), mc.fresh.data(), size, fileLock)) continue;
        }
        // Kept, not swapped: a copy fills only what its rule takes (iRacing's newest row),
        // and the rest of the snapshot must stay what was written before.
        mc.previous = mc.fresh;
    }
    return true;
}

std::wstring fileList(const GameCopy& game, const std::wstring& folder)
{
    std::wstring list;
    for (int m = 0; m < game.known->mappingCount; m++) {
        if (!list.empty()) list += L", ";
        list += folder + L"\\" + game.known->mappings[m].fileName;
    }
    return list;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    ParsedBridgeOptions parsed = parseBridgeOptions(argc, argv);
    switch (parsed.action) {
    case BridgeAction::help:
        fputws(bridgeUsage, stdout);
        return 0;
    case BridgeAction::version:
        wprintf(L"tachglow-bridge %hs\n", TACHGLOW_VERSION);
        return 0;
    case BridgeAction::usageError:
        fwprintf(stderr, L"tachglow-bridge: %ls\n(tachglow-bridge --help lists the options)\n", parsed.error.c_str());
        return 2;
    case BridgeAction::run:
        break;
    }
    const BridgeOptions& o = parsed.options;
    DWORD attributes = GetFileAttributesW(o.outputFolder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        fwprintf(stderr, L"tachglow-bridge: the output folder %ls does not exist\n", o.outputFolder.c_str());
        return 1;
    }
    SetConsoleCtrlHandler(onConsoleControl, TRUE);

    std::vector<GameCopy> games(knownGameCount);
    for (int g = 0; g < knownGameCount; g++) {
        games[g].known = &knownGames[g];
        for (int m = 0; m < knownGames[g].mappingCount; m++) games[g].mappings[m].known = &knownGames[g].mappings[m];
    }
    say(L"looking for the games' shared memory about once a second, copying it into %ls every %lu ms%ls",
        o.outputFolder.c_str(), roundMs, o.exitWithGame ? L"; ends with the game" : L"; Ctrl+C ends");

    bool copiedAny = false;
    while (!stopRequested) {
        ULONGLONG now = GetTickCount64();
        bool anyRunning = false;
        for (GameCopy& game : games) {
            bool looked = game.lastLook == 0 || now - game.lastLook >= lookAgainMs;
            if (looked) {
                game.lastLook = now;
                bool wasRunning = game.running;
                game.running = look(game);
                if (game.running && !wasRunning) {
                    game.failed = false;
                    say(L"copying %ls to %ls", game.known->title, fileList(game, o.outputFolder).c_str());
                } else if (!game.running && wasRunning) {
                    letGo(game);
                    say(L"%ls has ended: its copies are removed", game.known->title);
                }
            }
            if (!game.running) continue;
            anyRunning = true;
            copiedAny = true;
            // Files that could not be written are tried again at each look, not each round.
            if (game.failed && !looked) continue;
            std::wstring error;
            if (!copyRound(game, o.outputFolder, &error)) {
                if (!game.failed) say(L"cannot copy %ls: %ls", game.known->title, error.c_str());
                game.failed = true;
            } else {
                game.failed = false;
            }
        }
        if (o.exitWithGame && copiedAny && !anyRunning) break;
        Sleep(roundMs);
    }
    for (GameCopy& game : games)
        if (game.running) letGo(game);
    say(L"ended");
    return 0;
}

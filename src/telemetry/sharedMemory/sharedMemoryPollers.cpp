/*
 * Polls each shared-memory game once per call and answers a sample only when the game has a new
 * frame. A poller first has openGame map the game's pages from its row in SHARED_MEMORY_GAME_ROWS,
 * trying at most once per MAPPING_LOOK_AGAIN_MS while they are missing. It then copies each page
 * into a snapshot by the game's consistency rule and reads the sample from the snapshot, never
 * from the live view. judgeStamp turns the game's counters into a new, same or ended frame, and
 * finish closes an ended game so that a later poll opens it afresh. State shared across polls
 * lives in process.sharedMemory.games, and the snapshot buffers in a table indexed by game and
 * page that outlives each opening.
 */
#include "telemetry/sharedMemory/sharedMemoryPollers.h"

#include "app/processState.h"
#include "telemetry/sharedMemory/consistentCopy.h"
#include "telemetry/sharedMemory/mappingLayouts.h"
#include "telemetry/sharedMemory/sharedMemoryGames.h"
#include "telemetry/receiverMessages.h"

#include <cstdlib>
#include <cstring>

namespace {

// Rows are indexed by SharedMemoryGame, so both the counts and the order must agree.
static_assert(SHARED_MEMORY_GAME_ROW_COUNT == SHARED_MEMORY_GAMES, "a row for every game, in its order");
static_assert(MOST_SHARED_MEMORY_PAGES == MOST_PAGES, "room for every game's pages");

// Opens a named mapping and maps all of it. The size is VirtualQuery's RegionSize, which counts
// whole pages and so can exceed the game's structure. On any failure the handles are released and
// the view is left empty.
bool mapView(const WCHAR* name, DWORD access, MappedView& view)
{
    view.mapping = OpenFileMappingW(access, FALSE, name);
    if (!view.mapping)
        return false;
    view.bytes = (unsigned char*)MapViewOfFile(view.mapping, access, 0, 0, 0);
    MEMORY_BASIC_INFORMATION region = {};
    if (view.bytes && VirtualQuery(view.bytes, &region, sizeof(region)) == sizeof(region) && region.RegionSize > 0) {
        view.size = region.RegionSize;
        return true;
    }
    if (view.bytes)
        UnmapViewOfFile(view.bytes);
    CloseHandle(view.mapping);
    view = MappedView();
    return false;
}

// Does nothing for an empty view, so closeGame can call it on every slot, mapped or not.
void unmapView(MappedView& view)
{
    if (view.bytes)
        UnmapViewOfFile(view.bytes);
    if (view.mapping)
        CloseHandle(view.mapping);
    view = MappedView();
}

// The snapshots' memory, grown to the largest view each page has had and
// kept for the life of the process: a game that starts again reuses it, and
// nothing is freed while the process ends around the receiver thread.
struct SnapshotMemory {
    unsigned char* bytes = nullptr;
    size_t size = 0;
};
SnapshotMemory snapshotMemory[SHARED_MEMORY_GAMES][MOST_PAGES];

// Grows the buffer and never shrinks it: after an 8192-byte view, a 4096-byte one reuses the same
// buffer. If realloc fails, the old buffer is kept and null is returned. Only the first size bytes
// are zeroed, so bytes a copy leaves untouched read as 0.
unsigned char* snapshotFor(SharedMemoryGame which, int page, size_t size)
{
    SnapshotMemory& memory = snapshotMemory[which][page];
    if (size > memory.size) {
        unsigned char* grown = (unsigned char*)realloc(memory.bytes, size);
        if (!grown)
            return nullptr;
        memory.bytes = grown;
        memory.size = size;
    }
    memset(memory.bytes, 0, size);
    return memory.bytes;
}

// Releases views, lock and event, and drops the snapshot pointers, while their memory stays in
// snapshotMemory. The stamp fields and lastOpenTry are left as they are. Clearing sessionRead
// makes iRacing's session text be read again after the game reopens.
void closeGame(GameMappings& game)
{
    for (int i = 0; i < MOST_PAGES; ++i) {
        unmapView(game.pages[i]);
        game.snapshots[i] = nullptr;
    }
    unmapView(game.lock);
    if (game.lockEvent)
        CloseHandle(game.lockEvent);
    game.lockEvent = nullptr;
    game.open = false;
    game.sessionRead = false;
}

// Opens the game's mappings, at most once a second while they are missing.
bool openGame(SharedMemoryGame which, DWORD now)
{
    GameMappings& game = process.sharedMemory.games[which];
    if (game.open)
        return true;
    // Unsigned subtraction survives GetTickCount's wrap: a lastOpenTry of 0xFFFFFF00 and a now of
    // 0x100 give 0x200, which is 512 ms.
    if (game.triedToOpen && now - game.lastOpenTry < MAPPING_LOOK_AGAIN_MS)
        return false;
    game.triedToOpen = true;
    game.lastOpenTry = now;
    const SharedMemoryGameRow& description = SHARED_MEMORY_GAME_ROWS[which];
    for (int i = 0; i < description.pageCount; ++i) {
        // A missing optional page is left as an empty view with a null snapshot, and the readers
        // see size 0. A missing required page closes everything mapped so far.
        if (!mapView(description.pages[i].name, FILE_MAP_READ, game.pages[i]) && description.pages[i].required) {
            closeGame(game);
            return false;
        }
        game.snapshots[i] = game.pages[i].size ? snapshotFor(which, i, game.pages[i].size) : nullptr;
        if (game.pages[i].size && !game.snapshots[i]) {
            closeGame(game);
            return false;
        }
    }
    if (description.lockName) {
        // The lock is taken by writing into it; without one (a copy that
        // has none) the snapshot is taken as it stands.
        if (mapView(description.lockName, FILE_MAP_ALL_ACCESS, game.lock) && game.lock.size < LMU_LOCK_SIZE)
            unmapView(game.lock);
        // May stay null; pollLmu sets the event only when it was opened.
        game.lockEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, description.eventName);
    }
    game.open = true;
    return true;
}

enum FrameVerdict { FRAME_NEW, FRAME_SAME, FRAME_ENDED };

// Tells a new frame by the game's counters, a game that restarted by
// counters that went back, and one that has gone by counters that stood
// still too long.
FrameVerdict judgeStamp(GameMappings& game, uint64_t stamp, bool counts, DWORD now)
{
    // The first stamp, or any change, is a new frame. Only counters that count up (counts) can "go
    // back": RaceRoom's tick going from 5000 to 12 ends the game. Clearing stampKnown then makes
    // the next stamp count as new, and clearing triedToOpen lets openGame retry at once after
    // finish has closed the game.
    if (!game.stampKnown || stamp != game.stamp) {
        bool wentBack = game.stampKnown && counts && stamp < game.stamp;
        game.stampKnown = !wentBack;
        game.stamp = stamp;
        game.stampChangedAt = now;
        if (wentBack) {
            game.triedToOpen = false;  // looked for again at once
            return FRAME_ENDED;
        }
        return FRAME_NEW;
    }
    // An unchanged stamp lasting MAPPING_STANDING_STILL_MS means the game has gone.
    if (now - game.stampChangedAt >= MAPPING_STANDING_STILL_MS)
        return FRAME_ENDED;
    return FRAME_SAME;
}

// The end of a poll: a new frame's sample is answered; an ended game's
// mappings are let go.
bool finish(GameMappings& game, FrameVerdict verdict, const TelemetrySample& read, TelemetrySample& sample)
{
    if (verdict == FRAME_ENDED) {
        closeGame(game);
        return false;
    }
    // A repeated frame or an invalid read answers nothing and leaves the caller's sample
    // untouched.
    if (verdict != FRAME_NEW || !read.valid)
        return false;
    sample = read;
    return true;
}

// Reads 4 bytes of the snapshot in host order. It gives 0 for a page that is unmapped or too
// short, so an absent page adds 0 to a stamp.
uint32_t counterOf(const GameMappings& game, int page, size_t offset)
{
    uint32_t value = 0;
    if (game.snapshots[page] && offset + 4 <= game.pages[page].size)
        memcpy(&value, game.snapshots[page] + offset, sizeof(value));
    return value;
}

// FNV-1a: LMU's mapping carries no counter, so its frame is told by its bytes.
uint64_t fingerprint(const unsigned char* bytes, size_t length, uint64_t hash)
{
    // 1099511628211 is the 64-bit FNV prime; the starting basis comes from the caller, so hashes
    // can be chained.
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

}  // namespace

bool pollIRacing(TelemetrySample& sample)
{
    DWORD now = GetTickCount();
    if (!openGame(GAME_IRACING, now))
        return false;
    GameMappings& game = process.sharedMemory.games[GAME_IRACING];
    MappedView& page = game.pages[0];
    unsigned char* snapshot = game.snapshots[0];
    // The header is looked into only once the view is known to hold one.
    if (page.size < IRACING_HEADER_SIZE)
        return false;
    int32_t update = 0;
    // The session counter is read from the live view before the copy, so the long session text is
    // copied only when it changed or was never read.
    memcpy(&update, page.bytes + IRACING_SESSION_INFO_UPDATE, sizeof(update));
    bool withText = !game.sessionRead || update != game.sessionUpdate;
    int32_t tick = 0;
    if (copyIRacing(page.bytes, page.size, snapshot, withText, tick) != COPY_TAKEN)
        return false;
    if (withText) {
        game.session = readIRacingSession(snapshot, page.size);
        memcpy(&game.sessionUpdate, snapshot + IRACING_SESSION_INFO_UPDATE, sizeof(game.sessionUpdate));
        game.sessionRead = true;
    }
    // Not connected: the sim has ended, or not yet begun.
    bool connected = (counterOf(game, 0, IRACING_STATUS) & 1) != 0;
    // The tick is zero-extended, so a negative int32 compares as a large count.
    FrameVerdict verdict = judgeStamp(game, (uint64_t)(uint32_t)tick, true, now);
    // A disconnected sim overrides any verdict and closes the mappings.
    if (!connected)
        verdict = FRAME_ENDED;
    return finish(game, verdict, readIRacing(snapshot, page.size, game.session), sample);
}

bool pollAssetto(TelemetrySample& sample)
{
    DWORD now = GetTickCount();
    if (!openGame(GAME_ASSETTO, now))
        return false;
    GameMappings& game = process.sharedMemory.games[GAME_ASSETTO];
    // The optional static page is skipped when unmapped. Any page that fails its copy skips the
    // whole poll.
    for (int i = 0; i < 3; ++i) {
        if (game.pages[i].bytes &&
            copyAssetto(game.pages[i].bytes, game.pages[i].size, game.snapshots[i]) != COPY_TAKEN)
            return false;
    }
    // Either page's counter: the status is on the graphics page, the engine on the physics page.
    uint64_t stamp = (uint64_t)counterOf(game, 1, ASSETTO_PACKET_ID) << 32 |
                     counterOf(game, 0, ASSETTO_PACKET_ID);
    FrameVerdict verdict = judgeStamp(game, stamp, false, now);
    // Status 0 ends the game only on a poll without a new frame, so the final frame is answered
    // first.
    if ((int32_t)counterOf(game, 1, ASSETTO_GRAPHICS_STATUS) == 0 && verdict != FRAME_NEW)
        verdict = FRAME_ENDED;  // off: the session is over; its last frame was answered
    TelemetrySample read = readAssetto(game.snapshots[0], game.pages[0].size, game.snapshots[1],
                                       game.pages[1].size, game.snapshots[2], game.pages[2].size);
    return finish(game, verdict, read, sample);
}

bool pollPcars2Memory(TelemetrySample& sample)
{
    DWORD now = GetTickCount();
    if (!openGame(GAME_PCARS2, now))
        return false;
    GameMappings& game = process.sharedMemory.games[GAME_PCARS2];
    MappedView& page = game.pages[0];
    unsigned char* snapshot = game.snapshots[0];
    // The view is not checked against PCARS2_SIZE here; readPcars2 does that on the snapshot.
    if (copyPcars2(page.bytes, page.size, snapshot) != COPY_TAKEN)
        return false;
    FrameVerdict verdict = judgeStamp(game, counterOf(game, 0, PCARS2_SEQUENCE_NUMBER), true, now);
    // Game state 0 ends the game the same way, after its last new frame has been answered.
    if (counterOf(game, 0, PCARS2_GAME_STATE) == 0 && verdict != FRAME_NEW)
        verdict = FRAME_ENDED;  // exited
    return finish(game, verdict, readPcars2(snapshot, page.size), sample);
}

bool pollRaceRoom(TelemetrySample& sample)
{
    DWORD now = GetTickCount();
    if (!openGame(GAME_RACEROOM, now))
        return false;
    GameMappings& game = process.sharedMemory.games[GAME_RACEROOM];
    MappedView& page = game.pages[0];
    unsigned char* snapshot = game.snapshots[0];
    CopyOutcome outcome = copyRaceRoom(page.bytes, page.size, snapshot);
    // The version is named once per process, since closeGame does not reset unknownLayoutNamed.
    // The version pair is read from the live view because nothing was copied.
    if (outcome == COPY_UNKNOWN_LAYOUT) {
        if (!game.unknownLayoutNamed) {
            game.unknownLayoutNamed = true;
            int32_t version[2];
            memcpy(version, page.bytes, sizeof(version));
            static WCHAR text[256];
            wsprintfW(text,
                      L"RaceRoom's shared memory is of version %d.%d, whose layout Tachglow does not know:\n"
                      L"RaceRoom is not read until its version is one Tachglow knows.",
                      version[0], version[1]);
            showOptionsError(text);
        }
        // Let go: a game updated while we hold the mapping is seen afresh.
        closeGame(game);
        // triedToOpen stays set, so the mapping is looked for again after MAPPING_LOOK_AGAIN_MS.
        return false;
    }
    if (outcome != COPY_TAKEN)
        return false;
    // Found again from the snapshot only to learn where this layout keeps its tick count.
    const RaceRoomLayout* layout = raceRoomLayout(snapshot, page.size);
    FrameVerdict verdict = judgeStamp(game, counterOf(game, 0, layout->tickCount), true, now);
    return finish(game, verdict, readRaceRoom(snapshot, page.size), sample);
}

bool pollLmu(TelemetrySample& sample)
{
    DWORD now = GetTickCount();
    if (!openGame(GAME_LMU, now))
        return false;
    GameMappings& game = process.sharedMemory.games[GAME_LMU];
    MappedView& page = game.pages[0];
    unsigned char* snapshot = game.snapshots[0];
    // With no lock mapping, copyLmu gets null and copies the view as it stands.
    volatile LONG* lock = game.lock.bytes ? (volatile LONG*)game.lock.bytes : nullptr;
    bool wakeWaiters = false;
    CopyOutcome outcome = copyLmu(page.bytes, page.size, lock, snapshot, false, wakeWaiters);
    // copyLmu reports whether the game waited on the lock while it was held; setting the event
    // wakes the game.
    if (wakeWaiters && game.lockEvent)
        SetEvent(game.lockEvent);
    if (outcome != COPY_TAKEN)
        return false;
    // The stamp hashes the scoring area up to LMU_SCORING_END, then the bytes from the player
    // index up to the blocks, then the player's block only. Changes in other vehicles' blocks do
    // not make a new frame.
    uint64_t stamp = fingerprint(snapshot, LMU_SCORING_END, 14695981039346656037ull);
    stamp = fingerprint(snapshot + LMU_PLAYER_VEHICLE_INDEX, LMU_TELEMETRY_BLOCKS - LMU_PLAYER_VEHICLE_INDEX, stamp);
    size_t block = LMU_TELEMETRY_BLOCKS + RF_VEHICLE_SIZE * snapshot[LMU_PLAYER_VEHICLE_INDEX];
    // The player index is one byte, so the block can lie past the view; it is then left out of the
    // hash.
    if (block + RF_VEHICLE_SIZE <= page.size)
        stamp = fingerprint(snapshot + block, RF_VEHICLE_SIZE, stamp);
    FrameVerdict verdict = judgeStamp(game, stamp, false, now);
    return finish(game, verdict, readLmu(snapshot, page.size), sample);
}

bool pollRFactor2(TelemetrySample& sample)
{
    DWORD now = GetTickCount();
    if (!openGame(GAME_RFACTOR2, now))
        return false;
    GameMappings& game = process.sharedMemory.games[GAME_RFACTOR2];
    for (int i = 0; i < 2; ++i) {
        // Both pages must copy consistently, or nothing is answered this poll.
        if (copyRFactor2(game.pages[i].bytes, game.pages[i].size, game.snapshots[i]) != COPY_TAKEN)
            return false;
    }
    // Scoring's versionUpdateBegin is in the high half and telemetry's in the low. Because counts
    // is false, a restart of the plugin is only a new frame.
    uint64_t stamp = (uint64_t)counterOf(game, 1, RFACTOR2_VERSION_BEGIN) << 32 |
                     counterOf(game, 0, RFACTOR2_VERSION_BEGIN);
    FrameVerdict verdict = judgeStamp(game, stamp, false, now);
    TelemetrySample read = readRFactor2(game.snapshots[0], game.pages[0].size, game.snapshots[1],
                                        game.pages[1].size);
    return finish(game, verdict, read, sample);
}

bool sharedMemoryGameIsOpen(SharedMemoryGame which)
{
    return process.sharedMemory.games[which].open;
}

// Gives 0 when the game is open or never tried, and otherwise the milliseconds until openGame will
// try again. For example, 300 ms after a try it gives MAPPING_LOOK_AGAIN_MS − 300.
DWORD sharedMemoryGameDueIn(SharedMemoryGame which, DWORD now)
{
    const GameMappings& game = process.sharedMemory.games[which];
    if (game.open || !game.triedToOpen)
        return 0;
    // A lastOpenTry ahead of now reads as negative and is clamped to 0, giving the full interval.
    LONG passed = (LONG)(now - game.lastOpenTry);
    if (passed < 0)
        passed = 0;
    return (DWORD)passed >= MAPPING_LOOK_AGAIN_MS ? 0 : MAPPING_LOOK_AGAIN_MS - (DWORD)passed;
}

void formatWaitingNote(SharedMemoryGame which, WCHAR (&text)[256])
{
    const SharedMemoryGameRow& game = SHARED_MEMORY_GAME_ROWS[which];
    // The name as the user finds it: without Windows' Local\ prefix, and on
    // Linux as the file a bridge writes.
    const WCHAR* name = sharedMemoryFileName(game.pages[0].name);
#ifdef _WIN32
    wsprintfW(text, L"Tachglow: waiting for %s's shared memory (%s): start the game", game.title, name);
#else
    wsprintfW(text,
              L"Tachglow: waiting for %s's shared memory (/dev/shm/%s): start the game; under Proton, start "
              L"tachglow-bridge.exe beside it (see the README)",
              game.title, name);
#endif
}

// Snapshot memory is not freed here; it stays in snapshotMemory for the life of the process.
void closeSharedMemorySources()
{
    for (GameMappings& game : process.sharedMemory.games)
        closeGame(game);
}

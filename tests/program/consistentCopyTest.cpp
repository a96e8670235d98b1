// The consistent copies of the games' shared memory: what each takes, what it
// refuses, and, against a thread that writes frames as the game does, that no
// copy it calls taken mixes two frames.
#include "telemetry/sharedMemory/consistentCopy.h"
#include "telemetry/sharedMemory/mappingLayouts.h"

#include "support/threadSanitizer.h"
#include "support/trappedPage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

void put32(unsigned char* bytes, size_t offset, uint32_t value)
{
    memcpy(bytes + offset, &value, sizeof(value));
}

uint32_t get32(const unsigned char* bytes, size_t offset)
{
    uint32_t value;
    memcpy(&value, bytes + offset, sizeof(value));
    return value;
}

TEST(ConsistentCopy, RefusesWhatTheGameIsWritingAndViewsTooSmall)
{
    Bytes view(PCARS2_SIZE, 0), snapshot(PCARS2_SIZE, 0xEE);
    put32(view.data(), PCARS2_SEQUENCE_NUMBER, 7);  // odd: a write in progress
    EXPECT_EQ(COPY_TORN, copyPcars2(view.data(), view.size(), snapshot.data()));
    put32(view.data(), PCARS2_SEQUENCE_NUMBER, 8);
    EXPECT_EQ(COPY_TAKEN, copyPcars2(view.data(), view.size(), snapshot.data()));
    EXPECT_EQ(COPY_TOO_SMALL, copyPcars2(view.data(), PCARS2_SIZE - 1, snapshot.data()));

    Bytes page(4096, 0), pageCopy(4096);
    put32(page.data(), RFACTOR2_VERSION_BEGIN, 5);
    put32(page.data(), RFACTOR2_VERSION_END, 4);  // begun and not ended
    EXPECT_EQ(COPY_TORN, copyRFactor2(page.data(), page.size(), pageCopy.data()));
    put32(page.data(), RFACTOR2_VERSION_END, 5);
    EXPECT_EQ(COPY_TAKEN, copyRFactor2(page.data(), page.size(), pageCopy.data()));
    EXPECT_EQ(COPY_TOO_SMALL, copyRFactor2(page.data(), 7, pageCopy.data()));
    EXPECT_EQ(COPY_TOO_SMALL, copyAssetto(page.data(), 3, pageCopy.data()));
}

TEST(ConsistentCopy, RaceRoomTakesOnlyALayoutItKnows)
{
    struct Case {
        int32_t major, minor, allDriversOffset, driverDataSize;
        CopyOutcome outcome;
    } cases[] = {
        {2, 16, 1940, 292, COPY_TAKEN},
        {3, 4, 2008, 328, COPY_TAKEN},
        {3, 5, 2008, 328, COPY_TAKEN},
        {3, 3, 2000, 328, COPY_TAKEN},
        {3, 9, 2008, 328, COPY_UNKNOWN_LAYOUT},  // a version to come
        {3, 4, 2000, 328, COPY_UNKNOWN_LAYOUT},  // says 3.4, laid out otherwise
        {3, 4, 2008, 292, COPY_UNKNOWN_LAYOUT},
    };
    for (const Case& c : cases) {
        Bytes view(3000, 0), snapshot(3000);
        put32(view.data(), 0, c.major);
        put32(view.data(), 4, c.minor);
        put32(view.data(), 8, c.allDriversOffset);
        put32(view.data(), 12, c.driverDataSize);
        EXPECT_EQ(c.outcome, copyRaceRoom(view.data(), view.size(), snapshot.data()))
            << c.major << "." << c.minor << " " << c.allDriversOffset << "/" << c.driverDataSize;
    }
    // Too short for the layout its header names.
    Bytes view(2007, 0), snapshot(2007);
    put32(view.data(), 0, 3), put32(view.data(), 4, 4), put32(view.data(), 8, 2008), put32(view.data(), 12, 328);
    EXPECT_EQ(COPY_UNKNOWN_LAYOUT, copyRaceRoom(view.data(), view.size(), snapshot.data()));
}

// An iRacing header whose ranges are put in by each case.
Bytes iRacingView(size_t size, int32_t rowOffset, int32_t rowLength, int32_t variables, int32_t buffers)
{
    Bytes view(size, 0);
    put32(view.data(), IRACING_VARIABLE_COUNT, variables);
    put32(view.data(), IRACING_VARIABLE_HEADER_OFFSET, 112);
    put32(view.data(), IRACING_BUFFER_COUNT, buffers);
    put32(view.data(), IRACING_BUFFER_LENGTH, rowLength);
    for (int i = 0; i < 4; ++i) {
        put32(view.data(), IRACING_BUFFERS + 16 * i, 10 + i);
        put32(view.data(), IRACING_BUFFERS + 16 * i + 4, rowOffset);
    }
    return view;
}

TEST(ConsistentCopy, IRacingTakesTheLatestRowAndNothingOutsideTheView)
{
    struct Case {
        const char* what;
        int32_t rowOffset, rowLength, variables, buffers;
        CopyOutcome outcome;
    } cases[] = {
        {"in the view", 1024, 64, 2, 3, COPY_TAKEN},
        {"row ending at the view's end", 4096 - 64, 64, 2, 3, COPY_TAKEN},
        {"row past the end", 4096 - 63, 64, 2, 3, COPY_TORN},
        {"row before the start", -8, 64, 2, 3, COPY_TORN},
        {"row length negative", 1024, -1, 2, 3, COPY_TORN},
        {"row length wraps", 1024, 0x7fffffff, 2, 3, COPY_TORN},
        {"variables past the end", 1024, 64, 100, 3, COPY_TORN},
        {"no buffers", 1024, 64, 2, 0, COPY_TORN},
        {"five buffers", 1024, 64, 2, 5, COPY_TORN},
    };
    for (const Case& c : cases) {
        Bytes view = iRacingView(4096, c.rowOffset, c.rowLength, c.variables, c.buffers);
        Bytes snapshot(view.size(), 0);
        int32_t tick = -1;
        EXPECT_EQ(c.outcome, copyIRacing(view.data(), view.size(), snapshot.data(), false, tick)) << c.what;
        if (c.outcome == COPY_TAKEN) {
            EXPECT_EQ(10 + c.buffers - 1, tick) << c.what;
        }
    }
    Bytes view = iRacingView(4096, 1024, 64, 2, 3);
    Bytes snapshot(view.size());
    int32_t tick;
    EXPECT_EQ(COPY_TOO_SMALL, copyIRacing(view.data(), IRACING_HEADER_SIZE - 1, snapshot.data(), false, tick));
}

TEST(ConsistentCopy, LmuTakesTheLockByTriesOnlyAndGivesItBack)
{
    size_t size = LMU_TELEMETRY_BLOCKS + 3 * RF_VEHICLE_SIZE;
    Bytes view(size, 0), snapshot(size, 0);
    view[LMU_PLAYER_VEHICLE_INDEX] = 2;
    put32(view.data(), LMU_TELEMETRY_BLOCKS + 2 * RF_VEHICLE_SIZE + RF_VEHICLE_GEAR, 4);
    LONG lock[2] = {0, 1};  // waiters, busy: the game holds it
    bool wake = true;
    EXPECT_EQ(COPY_BUSY, copyLmu(view.data(), size, lock, snapshot.data(), false, wake));
    EXPECT_EQ(1, lock[1]) << "the game's lock is never taken from it";
    EXPECT_FALSE(wake);
    EXPECT_EQ(0u, get32(snapshot.data(), LMU_TELEMETRY_BLOCKS + 2 * RF_VEHICLE_SIZE + RF_VEHICLE_GEAR));

    lock[1] = 0;
    EXPECT_EQ(COPY_TAKEN, copyLmu(view.data(), size, lock, snapshot.data(), false, wake));
    EXPECT_EQ(0, lock[1]);
    EXPECT_FALSE(wake);
    EXPECT_EQ(4u, get32(snapshot.data(), LMU_TELEMETRY_BLOCKS + 2 * RF_VEHICLE_SIZE + RF_VEHICLE_GEAR));

    lock[0] = 1;  // the game waits for it
    EXPECT_EQ(COPY_TAKEN, copyLmu(view.data(), size, lock, snapshot.data(), false, wake));
    EXPECT_TRUE(wake);

    // A player's index whose block is past the view's end copies no block.
    view[LMU_PLAYER_VEHICLE_INDEX] = 3;
    EXPECT_EQ(COPY_TAKEN, copyLmu(view.data(), size, nullptr, snapshot.data(), false, wake));
    EXPECT_EQ(COPY_TOO_SMALL, copyLmu(view.data(), LMU_TELEMETRY_BLOCKS - 1, nullptr, snapshot.data(), false, wake));
}

// The game writes one frame while the reader is in the middle of its first
// copy (as it reaches the view's last page): the stamp moved, so the reader
// copies again and takes that frame whole, rather than skipping it.
TEST(ConsistentCopy, AFrameWrittenDuringTheFirstCopyIsCopiedAgainAndTaken)
{
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    struct Game {
        const char* name;
        size_t size;
        size_t dataFrom;  // every byte from here on is the frame's number, but for its stamps
        std::function<void(unsigned char*, uint32_t)> stamp;
        std::function<CopyOutcome(const unsigned char*, size_t, unsigned char*)> copy;
    } games[] = {
        {"Assetto Corsa", 2 * page, 4, [](unsigned char* v, uint32_t k) { put32(v, ASSETTO_PACKET_ID, k); },
         copyAssetto},
        // Its sequence number sits near the end of its layout, so the view is longer than that.
        {"Project CARS 2", 3 * page, 0,
         [](unsigned char* v, uint32_t k) { put32(v, PCARS2_SEQUENCE_NUMBER, 2 * k); }, copyPcars2},
        {"RaceRoom", 2 * page, 16,
         [](unsigned char* v, uint32_t k) {
             const RaceRoomLayout& raceRoom = RACEROOM_LAYOUTS[4];  // 3.5
             put32(v, RACEROOM_VERSION_MAJOR, raceRoom.major);
             put32(v, RACEROOM_VERSION_MINOR, raceRoom.highestMinor);
             put32(v, RACEROOM_ALL_DRIVERS_OFFSET, raceRoom.allDriversOffset);
             put32(v, RACEROOM_DRIVER_DATA_SIZE, raceRoom.driverDataSize);
             put32(v, raceRoom.tickCount, k);
         },
         copyRaceRoom},
        {"rFactor 2", 2 * page, 8,
         [](unsigned char* v, uint32_t k) {
             put32(v, RFACTOR2_VERSION_BEGIN, k);
             put32(v, RFACTOR2_VERSION_END, k);
         },
         copyRFactor2},
        // One row, from the first page into the last: the game rewrites the row being copied.
        {"iRacing", 3 * page, page,
         [page](unsigned char* v, uint32_t k) {
             put32(v, IRACING_VARIABLE_HEADER_OFFSET, IRACING_HEADER_SIZE);
             put32(v, IRACING_BUFFER_COUNT, 1);
             put32(v, IRACING_BUFFER_LENGTH, (uint32_t)(2 * page));
             put32(v, IRACING_BUFFERS, k);
             put32(v, IRACING_BUFFERS + 4, (uint32_t)page);
         },
         [](const unsigned char* v, size_t size, unsigned char* s) {
             int32_t tick;
             return copyIRacing(v, size, s, false, tick);
         }},
    };
    for (const Game& game : games) {
        SCOPED_TRACE(game.name);
        TrappedPage view(game.size);
        auto writeFrame = [&](uint32_t k) {
            memset(view.bytes() + game.dataFrom, (int)k, game.size - game.dataFrom);
            game.stamp(view.bytes(), k);
        };
        writeFrame(1);
        Bytes snapshot(game.size, 0);
        view.arm(false, [&] { writeFrame(2); });
        EXPECT_EQ(COPY_TAKEN, game.copy(view.bytes(), game.size, snapshot.data()));
        ASSERT_TRUE(view.sprung()) << "the copy never reached the last page";
        Bytes frame2(view.bytes(), view.bytes() + game.size);
        EXPECT_TRUE(snapshot == frame2) << "the copy taken is not the frame written during the first";
    }
}

// A game writing frames as fast as it can, each frame the same number in
// every word of `first`..`last`, by its own rule; the copies run beside it,
// and each taken copy must hold one frame.
template <typename Write, typename Copy>
void neverMixesFrames(size_t size, size_t first, size_t last, Write writeFrame, Copy copy)
{
    // The game writes from another process, where no sanitizer sees it; here
    // its thread races the copies by design, which is the point of the case.
    SKIP_UNDER_TSAN("the game's writes race the copies on purpose");
    Bytes view(size, 0), snapshot(size, 0);
    std::atomic<bool> stop{false};
    std::thread game([&] {
        // A pause between frames, as a game has, so that copies can be taken
        // between them as well as across them.
        for (uint32_t frame = 1; !stop.load(std::memory_order_relaxed); ++frame) {
            writeFrame(view.data(), frame);
            auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
    });
    // Until copies have been both taken and refused: on a busy machine the
    // game's thread may not run beside the copies for a while.
    int taken = 0, torn = 0;
    for (int i = 0; i < 1000000 && (taken < 20000 || torn < 100); ++i) {
        CopyOutcome outcome = copy(view.data(), size, snapshot.data());
        if (outcome != COPY_TAKEN) {
            ++torn;
            continue;
        }
        ++taken;
        uint32_t frame = get32(snapshot.data(), first);
        for (size_t at = first; at <= last; at += 4)
            ASSERT_EQ(frame, get32(snapshot.data(), at)) << "word " << at << " of copy " << i;
    }
    stop = true;
    game.join();
    EXPECT_GT(taken, 0);
    EXPECT_GT(torn, 0) << "the game never wrote during a copy: the case shows nothing";
    ::testing::Test::RecordProperty("torn", torn);
}

// Plain stores the copy may see half done, as the game's are, slowed so
// that a frame takes longer than a copy and copies fall across its start
// and its end.
void fill(unsigned char* view, size_t first, size_t last, uint32_t frame)
{
    for (size_t at = first; at <= last; at += 4) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        put32(view, at, frame);
        for (volatile int pause = 0; pause < 20; pause = pause + 1) {
        }
    }
}

void publish(unsigned char* view, size_t offset, uint32_t value)
{
    std::atomic_thread_fence(std::memory_order_release);
    __atomic_store_n((uint32_t*)(view + offset), value, __ATOMIC_RELEASE);
}

TEST(ConsistentCopy, SequenceNumberKeepsOutAFrameBeingWritten)
{
    neverMixesFrames(PCARS2_SIZE, PCARS2_CAR_FLAGS, PCARS2_GEAR + 4 * 40, [](unsigned char* view, uint32_t frame) {
        publish(view, PCARS2_SEQUENCE_NUMBER, 2 * frame - 1);
        fill(view, PCARS2_CAR_FLAGS, PCARS2_GEAR + 4 * 40, frame);
        publish(view, PCARS2_SEQUENCE_NUMBER, 2 * frame);
    }, copyPcars2);
}

TEST(ConsistentCopy, VersionPairKeepsOutAFrameBeingWritten)
{
    size_t size = RFACTOR2_TELEMETRY_VEHICLES + 2 * RF_VEHICLE_SIZE;
    neverMixesFrames(size, 8, size - 4, [size](unsigned char* view, uint32_t frame) {
        publish(view, RFACTOR2_VERSION_BEGIN, frame);
        fill(view, 8, size - 4, frame);
        publish(view, RFACTOR2_VERSION_END, frame);
    }, copyRFactor2);
}

TEST(ConsistentCopy, LmuLockKeepsOutAFrameBeingWritten)
{
    size_t size = LMU_TELEMETRY_BLOCKS + RF_VEHICLE_SIZE;
    LONG lock[2] = {0, 0};
    neverMixesFrames(size, LMU_TELEMETRY_BLOCKS, size - 4, [&lock, size](unsigned char* view, uint32_t frame) {
        while (InterlockedCompareExchange(&lock[1], 1, 0) != 0) {
        }
        // Held longer than the copy's thousand tries, now and then.
        fill(view, LMU_TELEMETRY_BLOCKS, size - 4, frame);
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(frame % 8 == 0 ? 100 : 0);
        while (std::chrono::steady_clock::now() < until) {
        }
        InterlockedExchange(&lock[1], 0);
    }, [&lock](const unsigned char* view, size_t size, unsigned char* snapshot) {
        bool wake;
        return copyLmu(view, size, lock, snapshot, false, wake);
    });
}

}  // namespace

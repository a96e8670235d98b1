// The bridge's writes into a copy that a reader maps: a reader taking its copies by the
// game's own rule (the program's consistent copies) while the bridge writes frame after frame
// over the file never keeps a copy that mixes two frames. Every byte a frame writes carries
// its number, so a mixed copy shows at once.
#include "telemetry/sharedMemory/consistentCopy.h"
#include "telemetry/sharedMemory/mappingLayouts.h"

#include "support/threadSanitizer.h"
#include "support/trappedPage.h"
#include "writeInPlace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Frames are written until the reader has kept this many copies while at least as many frames
// went by (or until a great many frames).
const int copiesWanted = 2000;
const int fewestFrames = 20000;
const int mostFrames = 5000000;

void put(std::vector<unsigned char>& b, size_t at, int32_t v) { memcpy(&b[at], &v, 4); }
int32_t get(const unsigned char* b, size_t at)
{
    int32_t v;
    memcpy(&v, b + at, 4);
    return v;
}

struct Outcome {
    std::atomic<int> taken{0};
    std::atomic<int> mixed{0};
};

// Runs the bridge (writing `frame(k)` for k = 1, 2, ... in place) against a reader that
// copies with `read` and checks each copy it keeps with `whole`. With `writeEvery` above 1
// the bridge sees only every so many of the game's frames, as when it is late.
void race(Outcome& outcome, CopyRule rule, size_t size, const std::function<void(std::vector<unsigned char>&, int)>& frame,
          const std::function<CopyOutcome(const unsigned char*, unsigned char*)>& read,
          const std::function<bool(const unsigned char*)>& whole, int writeEvery = 1)
{
    std::vector<unsigned char> fresh(size), file(size), snapshot(size);
    frame(fresh, 0);
    file = fresh;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            if (read(file.data(), snapshot.data()) != COPY_TAKEN) continue;
            ++outcome.taken;
            if (!whole(snapshot.data())) ++outcome.mixed;
        }
    });
    for (int k = 1; k <= mostFrames && (k <= fewestFrames || outcome.taken.load() < copiesWanted); ++k) {
        frame(fresh, k);
        if (k % writeEvery == 0)
            writeInPlace(rule, file.data(), fresh.data(), size, nullptr);
    }
    done = true;
    reader.join();
}

bool filledWith(const unsigned char* b, size_t from, size_t to, unsigned char value)
{
    for (size_t i = from; i < to; ++i)
        if (b[i] != value) return false;
    return true;
}

TEST(BridgeWriteOrder, Pcars2SequenceNumberMarksTheWrite)
{
    SKIP_UNDER_TSAN("reads the file while it is written, by design");
    const size_t size = 8192;
    Outcome o;
    race(o,
        CopyRule::pcars2, size,
        [](std::vector<unsigned char>& b, int k) {
            memset(b.data(), k & 0xff, b.size());
            put(b, PCARS2_SEQUENCE_NUMBER, 2 * k);
        },
        [](const unsigned char* v, unsigned char* s) { return copyPcars2(v, size, s); },
        [](const unsigned char* s) {
            unsigned char k = static_cast<unsigned char>(get(s, PCARS2_SEQUENCE_NUMBER) / 2);
            return filledWith(s, 0, PCARS2_SEQUENCE_NUMBER, k) && filledWith(s, PCARS2_SIZE, size, k);
        });
    EXPECT_GT(o.taken, 0);
    EXPECT_EQ(o.mixed, 0) << "of " << o.taken << " copies kept";
}

TEST(BridgeWriteOrder, Rfactor2VersionPairMarksTheWrite)
{
    SKIP_UNDER_TSAN("reads the file while it is written, by design");
    const size_t size = 16 + 2 * RF_VEHICLE_SIZE;
    Outcome o;
    race(o,
        CopyRule::rfactor2, size,
        [](std::vector<unsigned char>& b, int k) {
            memset(b.data(), k & 0xff, b.size());
            put(b, RFACTOR2_VERSION_BEGIN, k);
            put(b, RFACTOR2_VERSION_END, k);
        },
        [](const unsigned char* v, unsigned char* s) { return copyRFactor2(v, size, s); },
        [](const unsigned char* s) { return filledWith(s, 8, size, static_cast<unsigned char>(get(s, 0))); });
    EXPECT_GT(o.taken, 0);
    EXPECT_EQ(o.mixed, 0) << "of " << o.taken << " copies kept";
}

// Assetto Corsa's packet id, RaceRoom's tick count and iRacing's session text counter have no
// "being written" state, so the bridge writes each after what it stamps. A reader that copies
// while the bridge is half way through (here, as the bridge reaches the file's last page) still
// finds the counter of the frame it already has, and takes nothing as new; once the write is
// done, the new frame is whole under its new counter.
TEST(BridgeWriteOrder, ACounterWithoutABeingWrittenStateIsWrittenAfterWhatItStamps)
{
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t raceRoomTick = RACEROOM_LAYOUTS[4].tickCount;  // 3.5
    static const size_t textAt = 1024;
    struct Game {
        const char* name;
        CopyRule rule;
        size_t size;
        size_t counter;
        size_t firstWritten;  // a byte in the middle of the first page that each frame sets to its number
        std::function<void(std::vector<unsigned char>&, int)> frame;
        std::function<CopyOutcome(const unsigned char*, size_t, unsigned char*)> copy;
    } games[] = {
        {"Assetto Corsa", CopyRule::assettoPaged, 2 * page, ASSETTO_PACKET_ID, page / 2,
         [](std::vector<unsigned char>& b, int k) {
             memset(b.data(), k, b.size());
             put(b, ASSETTO_PACKET_ID, k);
         },
         copyAssetto},
        {"RaceRoom", CopyRule::raceroom, 2 * page, raceRoomTick, page / 2,
         [](std::vector<unsigned char>& b, int k) {
             const RaceRoomLayout& raceRoom = RACEROOM_LAYOUTS[4];
             memset(b.data(), k, b.size());
             put(b, RACEROOM_VERSION_MAJOR, raceRoom.major);
             put(b, RACEROOM_VERSION_MINOR, raceRoom.highestMinor);
             put(b, RACEROOM_ALL_DRIVERS_OFFSET, raceRoom.allDriversOffset);
             put(b, RACEROOM_DRIVER_DATA_SIZE, raceRoom.driverDataSize);
             put(b, raceRoom.tickCount, k);
         },
         copyRaceRoom},
        // One row in the first page; the session text from there to the end of the file.
        {"iRacing's session text", CopyRule::iracing, 3 * page, IRACING_SESSION_INFO_UPDATE, page / 2,
         [page](std::vector<unsigned char>& b, int k) {
             if (k == 1) {
                 put(b, IRACING_VERSION, 2);
                 put(b, IRACING_SESSION_INFO_LENGTH, (int32_t)(3 * page - textAt));
                 put(b, IRACING_SESSION_INFO_OFFSET, (int32_t)textAt);
                 put(b, IRACING_VARIABLE_HEADER_OFFSET, IRACING_HEADER_SIZE);
                 put(b, IRACING_BUFFER_COUNT, 1);
                 put(b, IRACING_BUFFER_LENGTH, 256);
                 put(b, IRACING_BUFFERS + 4, 256);
             }
             memset(&b[textAt], 'A' + k, b.size() - textAt);
             put(b, IRACING_SESSION_INFO_UPDATE, k);
             put(b, IRACING_BUFFERS, k);
         },
         [](const unsigned char* v, size_t size, unsigned char* s) {
             int32_t tick;
             return copyIRacing(v, size, s, true, tick);
         }},
    };
    for (const Game& game : games) {
        SCOPED_TRACE(game.name);
        std::vector<unsigned char> first(game.size), second(game.size), snapshot(game.size);
        game.frame(first, 1);
        second = first;
        game.frame(second, 2);
        TrappedPage file(game.size);
        memcpy(file.bytes(), first.data(), game.size);

        CopyOutcome halfWay = COPY_TORN;
        int32_t counterHalfWay = 0;
        file.arm(true, [&] {
            counterHalfWay = get(file.bytes(), game.counter);
            halfWay = game.copy(file.bytes(), game.size, snapshot.data());
        });
        ASSERT_TRUE(writeInPlace(game.rule, file.bytes(), second.data(), game.size, nullptr));
        ASSERT_TRUE(file.sprung()) << "the bridge never wrote the last page";
        EXPECT_EQ(second[game.firstWritten], snapshot[game.firstWritten]) << "the copy was not half way through";
        if (halfWay == COPY_TAKEN) {
            EXPECT_EQ(1, get(snapshot.data(), game.counter)) << "a half-written frame under the new counter";
        }
        EXPECT_EQ(1, counterHalfWay) << "the counter a reader looks at first";

        EXPECT_EQ(COPY_TAKEN, game.copy(file.bytes(), game.size, snapshot.data()));
        EXPECT_TRUE(snapshot == second) << "the frame once written";
    }
}

// iRacing: three rows written in turn, each with its tick; the reader keeps the newest row.
// Seeing every frame, the bridge rewrites the oldest row of the file; seeing every third, it
// rewrites the row that is the file's newest, which only its mark keeps from being read.
class IracingWriteOrder : public ::testing::TestWithParam<int> {};

TEST_P(IracingWriteOrder, NewestRowIsNeverHalfWritten)
{
    SKIP_UNDER_TSAN("reads the file while it is written, by design");
    const size_t rows = 1024, rowLength = 512, size = rows + 3 * rowLength;
    Outcome o;
    race(o,
        CopyRule::iracing, size,
        [](std::vector<unsigned char>& b, int k) {
            if (k == 0) {
                put(b, IRACING_VERSION, 2);
                put(b, IRACING_VARIABLE_COUNT, 1);
                put(b, IRACING_VARIABLE_HEADER_OFFSET, 256);
                put(b, IRACING_BUFFER_COUNT, 3);
                put(b, IRACING_BUFFER_LENGTH, rowLength);
                for (int i = 0; i < 3; ++i) {
                    put(b, IRACING_BUFFERS + IRACING_BUFFER_STRIDE * i + 4, rows + rowLength * i);
                    put(b, IRACING_BUFFERS + IRACING_BUFFER_STRIDE * i, i - 3);
                }
                return;
            }
            int i = k % 3;
            memset(&b[rows + rowLength * i], k & 0xff, rowLength);
            put(b, IRACING_BUFFERS + IRACING_BUFFER_STRIDE * i, k);
        },
        [](const unsigned char* v, unsigned char* s) {
            int32_t tick;
            return copyIRacing(v, size, s, false, tick);
        },
        [](const unsigned char* s) {
            int newest = 0;
            for (int i = 1; i < 3; ++i)
                if (get(s, IRACING_BUFFERS + IRACING_BUFFER_STRIDE * i) > get(s, IRACING_BUFFERS + IRACING_BUFFER_STRIDE * newest))
                    newest = i;
            int32_t tick = get(s, IRACING_BUFFERS + IRACING_BUFFER_STRIDE * newest);
            if (tick <= 0) return true;  // the first rows, before any frame
            size_t row = get(s, IRACING_BUFFERS + IRACING_BUFFER_STRIDE * newest + 4);
            return filledWith(s, row, row + rowLength, static_cast<unsigned char>(tick & 0xff));
        },
        GetParam());
    EXPECT_GT(o.taken, 0);
    EXPECT_EQ(o.mixed, 0) << "of " << o.taken << " copies kept";
}

INSTANTIATE_TEST_SUITE_P(BridgeWriteOrder, IracingWriteOrder, ::testing::Values(1, 3));

}  // namespace

/*
 * Copies a game's shared-memory view into a snapshot that holds one frame. Most copiers read the
 * game's change counter, copy, and read it again, then retry a bounded number of times when it
 * moved. readCounter and copyRange fence each access so the compiler keeps their order. inView
 * rejects header ranges that run past the view. LMU instead takes the game's lock by
 * compare-exchange and never waits.
 */
#include "telemetry/sharedMemory/consistentCopy.h"

#include "telemetry/sharedMemory/mappingLayouts.h"

#include <atomic>
#include <cstring>

namespace {

// The game writes these counters from another process while we copy: the
// compiler barriers keep each read where it is written, between the copies
// it guards. x86 and x64 keep loads in order, so no other fence is needed.
uint32_t readCounter(const unsigned char* view, size_t offset)
{
    // The first fence keeps this read from moving above earlier copies; the second keeps later
    // copies from moving above it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    uint32_t value;
    memcpy(&value, view + offset, sizeof(value));
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return value;
}

int32_t readSigned(const unsigned char* view, size_t offset)
{
    return (int32_t)readCounter(view, offset);
}

void copyRange(const unsigned char* view, unsigned char* snapshot, size_t offset, size_t length)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    memcpy(snapshot + offset, view + offset, length);
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// A range the header gives, checked against the view in 64 bits so that no
// sum of two of the game's numbers can wrap.
bool inView(int64_t offset, int64_t length, size_t size)
{
    // For example, offset 0x7fffffff plus length 0x7fffffff is about 4.3e9 in 64 bits, which
    // exceeds any size, where a 32-bit sum would wrap negative.
    return offset >= 0 && length >= 0 && offset + length <= (int64_t)size;
}

const int TRIES = 2;

}  // namespace

CopyOutcome copyIRacing(const unsigned char* view, size_t size, unsigned char* snapshot, bool withSessionText,
                        int32_t& tick)
{
    if (size < IRACING_HEADER_SIZE)
        return COPY_TOO_SMALL;
    for (int attempt = 0; attempt < TRIES; ++attempt) {
        copyRange(view, snapshot, 0, IRACING_HEADER_SIZE);
        // The count is read from the header just copied, so the buffer entries compared below come
        // from that same copy.
        int32_t buffers = readSigned(snapshot, IRACING_BUFFER_COUNT);
        if (buffers < 1 || buffers > IRACING_MOST_BUFFERS)
            return COPY_TORN;
        // The buffer with the largest tick count holds the newest row; ticks 100, 103 and 101 pick
        // buffer 1.
        int latest = 0;
        for (int i = 1; i < buffers; ++i) {
            if (readSigned(snapshot, IRACING_BUFFERS + IRACING_BUFFER_STRIDE * i) >
                readSigned(snapshot, IRACING_BUFFERS + IRACING_BUFFER_STRIDE * latest))
                latest = i;
        }
        size_t tickAt = IRACING_BUFFERS + IRACING_BUFFER_STRIDE * latest;
        int32_t latestTick = readSigned(snapshot, tickAt);
        int64_t rowOffset = readSigned(snapshot, tickAt + 4);
        int64_t rowLength = readSigned(snapshot, IRACING_BUFFER_LENGTH);
        int64_t variablesOffset = readSigned(snapshot, IRACING_VARIABLE_HEADER_OFFSET);
        // The product is taken in 64 bits, so a huge count fails inView instead of wrapping, and a
        // negative count fails on its negative length.
        int64_t variablesLength = (int64_t)readSigned(snapshot, IRACING_VARIABLE_COUNT) * IRACING_VARIABLE_HEADER_SIZE;
        if (!inView(rowOffset, rowLength, size) || !inView(variablesOffset, variablesLength, size))
            return COPY_TORN;

        copyRange(view, snapshot, (size_t)variablesOffset, (size_t)variablesLength);
        if (withSessionText) {
            int64_t textOffset = readSigned(snapshot, IRACING_SESSION_INFO_OFFSET);
            int64_t textLength = readSigned(snapshot, IRACING_SESSION_INFO_LENGTH);
            if (!inView(textOffset, textLength, size))
                return COPY_TORN;
            copyRange(view, snapshot, (size_t)textOffset, (size_t)textLength);
            // The text may have been rewritten while it was copied: if the view's update count
            // differs from the one copied with the header, the whole attempt starts again.
            if (readCounter(view, IRACING_SESSION_INFO_UPDATE) != readCounter(snapshot, IRACING_SESSION_INFO_UPDATE))
                continue;
        }
        // The row is copied last and kept only if its buffer's tick in the view still equals the
        // chosen one; otherwise the attempt is retried.
        copyRange(view, snapshot, (size_t)rowOffset, (size_t)rowLength);
        if (readSigned(view, tickAt) == latestTick) {
            tick = latestTick;
            return COPY_TAKEN;
        }
    }
    return COPY_TORN;
}

CopyOutcome copyAssetto(const unsigned char* view, size_t size, unsigned char* snapshot)
{
    if (size < 4)
        return COPY_TOO_SMALL;
    for (int attempt = 0; attempt < TRIES; ++attempt) {
        // The packet id is read before and after the full copy; equal values mean no write moved
        // it in between.
        uint32_t before = readCounter(view, ASSETTO_PACKET_ID);
        copyRange(view, snapshot, 0, size);
        if (readCounter(view, ASSETTO_PACKET_ID) == before) {
            memcpy(snapshot + ASSETTO_PACKET_ID, &before, sizeof(before));
            return COPY_TAKEN;
        }
    }
    return COPY_TORN;
}

CopyOutcome copyPcars2(const unsigned char* view, size_t size, unsigned char* snapshot)
{
    if (size < PCARS2_SIZE)
        return COPY_TOO_SMALL;
    // The game holds the number odd for the length of one write: a few
    // reads wait that out; more would wait on the game.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // An odd number means a write is under way, so the try is spent without copying; 41 skips,
        // 42 copies.
        uint32_t before = readCounter(view, PCARS2_SEQUENCE_NUMBER);
        if (before & 1)
            continue;
        copyRange(view, snapshot, 0, size);
        if (readCounter(view, PCARS2_SEQUENCE_NUMBER) == before) {
            memcpy(snapshot + PCARS2_SEQUENCE_NUMBER, &before, sizeof(before));
            return COPY_TAKEN;
        }
    }
    return COPY_TORN;
}

CopyOutcome copyRaceRoom(const unsigned char* view, size_t size, unsigned char* snapshot)
{
    if (size < RACEROOM_DRIVER_DATA_SIZE + 4)
        return COPY_TOO_SMALL;
    for (int attempt = 0; attempt < TRIES; ++attempt) {
        // First only a prefix is copied, so that raceRoomLayout can pick a layout, and with it the
        // tick count's offset, before the whole copy.
        copyRange(view, snapshot, 0, RACEROOM_DRIVER_DATA_SIZE + 4);
        const RaceRoomLayout* layout = raceRoomLayout(snapshot, size);
        if (!layout)
            return COPY_UNKNOWN_LAYOUT;
        uint32_t before = readCounter(view, layout->tickCount);
        copyRange(view, snapshot, 0, size);
        // The layout is picked again from the full copy, so a layout change during the copy fails
        // the try instead of pairing the old layout with new fields.
        if (readCounter(view, layout->tickCount) == before && raceRoomLayout(snapshot, size) == layout) {
            memcpy(snapshot + layout->tickCount, &before, sizeof(before));
            return COPY_TAKEN;
        }
    }
    return COPY_TORN;
}

CopyOutcome copyRFactor2(const unsigned char* view, size_t size, unsigned char* snapshot)
{
    if (size < 8)
        return COPY_TOO_SMALL;
    for (int attempt = 0; attempt < TRIES; ++attempt) {
        // Unequal begin and end counts mean the game is mid-write, so this try is spent without
        // copying.
        uint32_t begin = readCounter(view, RFACTOR2_VERSION_BEGIN);
        uint32_t end = readCounter(view, RFACTOR2_VERSION_END);
        if (begin != end)
            continue;
        copyRange(view, snapshot, 0, size);
        if (readCounter(view, RFACTOR2_VERSION_BEGIN) == begin && readCounter(view, RFACTOR2_VERSION_END) == end) {
            memcpy(snapshot + RFACTOR2_VERSION_BEGIN, &begin, sizeof(begin));
            memcpy(snapshot + RFACTOR2_VERSION_END, &end, sizeof(end));
            return COPY_TAKEN;
        }
    }
    return COPY_TORN;
}

// Without `whole`, three ranges are copied: the scoring fields, everything from the player's index
// up to the telemetry blocks, and the one block that index selects.
static void copyLmuFields(const unsigned char* view, size_t size, unsigned char* snapshot, bool whole)
{
    if (whole) {
        copyRange(view, snapshot, 0, size);
        return;
    }
    copyRange(view, snapshot, 0, LMU_SCORING_END);
    copyRange(view, snapshot, LMU_PLAYER_VEHICLE_INDEX, LMU_TELEMETRY_BLOCKS - LMU_PLAYER_VEHICLE_INDEX);
    // The one-byte index comes from the snapshot just copied. Index 3 puts the block at
    // LMU_TELEMETRY_BLOCKS + 3 × RF_VEHICLE_SIZE, and a block that would end past the view is not
    // copied.
    size_t block = LMU_TELEMETRY_BLOCKS + RF_VEHICLE_SIZE * snapshot[LMU_PLAYER_VEHICLE_INDEX];
    if (block + RF_VEHICLE_SIZE <= size)
        copyRange(view, snapshot, block, RF_VEHICLE_SIZE);
}

CopyOutcome copyLmu(const unsigned char* view, size_t size, volatile LONG* lock, unsigned char* snapshot, bool whole,
                    bool& wakeWaiters)
{
    wakeWaiters = false;
    if (size < LMU_TELEMETRY_BLOCKS)
        return COPY_TOO_SMALL;
    if (!lock) {
        copyLmuFields(view, size, snapshot, whole);
        return COPY_TAKEN;
    }
    // Only tries: the game must never wait for us, so we never wait for it.
    int tries = 0;
    // Busy is set from 0 to 1 only when it was 0. Each failed exchange counts as one try, and at
    // LMU_LOCK_TRIES the frame is given up.
    while (InterlockedCompareExchange(&lock[LMU_LOCK_BUSY], 1, 0) != 0) {
        if (++tries == LMU_LOCK_TRIES)
            return COPY_BUSY;
    }
    copyLmuFields(view, size, snapshot, whole);
    InterlockedExchange(&lock[LMU_LOCK_BUSY], 0);
    // A compare-exchange of 0 with 0 changes nothing; it only reads the waiter count atomically,
    // after the lock is already free.
    wakeWaiters = InterlockedCompareExchange(&lock[LMU_LOCK_WAITERS], 0, 0) > 0;
    return COPY_TAKEN;
}

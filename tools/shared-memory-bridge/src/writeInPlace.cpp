// The program's platform header: Windows in the bridge, the stand-in in the Linux tests.
#include "platform.h"

#include "writeInPlace.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <cstdint>
#include <cstring>

#include "telemetry/littleEndian.h"
#include "telemetry/sharedMemory/mappingLayouts.h"

namespace {

struct Range {
    size_t from, to;
};

// A counter written between full fences, so that no copy moves across it.
void putU32(unsigned char* file, size_t offset, uint32_t value)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    memcpy(file + offset, &value, 4);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Copies every byte outside the given ranges (sorted, not overlapping, inside the size).
void copyOutside(unsigned char* file, const unsigned char* fresh, size_t size, const Range* skip, int count)
{
    size_t at = 0;
    for (int i = 0; i < count; i++) {
        if (skip[i].from > at) memcpy(file + at, fresh + at, skip[i].from - at);
        at = std::max(at, skip[i].to);
    }
    if (at < size) memcpy(file + at, fresh + at, size - at);
}

void copyWithCounterLast(unsigned char* file, const unsigned char* fresh, size_t size, size_t counter)
{
    Range skip{counter, counter + 4};
    copyOutside(file, fresh, size, &skip, 1);
    putU32(file, counter, readU32(fresh, counter));
}

// Where row i's tick count and its offset are, in the header.
size_t iracingTickAt(size_t row)
{
    return IRACING_BUFFERS + IRACING_BUFFER_STRIDE * row;
}

size_t iracingRowOffsetAt(size_t row)
{
    return iracingTickAt(row) + IRACING_BUFFER_ROW_OFFSET;
}

struct IracingLayout {
    int numBuf;
    int newest;
    size_t rowOffset[IRACING_MOST_BUFFERS];
    size_t rowLength;
    bool rowsInside;
};

IracingLayout iracingLayout(const unsigned char* copy, size_t size)
{
    IracingLayout l{};
    l.numBuf = static_cast<int32_t>(readU32(copy, IRACING_BUFFER_COUNT));
    if (l.numBuf < 1 || l.numBuf > IRACING_MOST_BUFFERS) l.numBuf = IRACING_MOST_BUFFERS;
    l.rowLength =
        static_cast<int32_t>(readU32(copy, IRACING_BUFFER_LENGTH)) > 0 ? readU32(copy, IRACING_BUFFER_LENGTH) : 0;
    l.rowsInside = l.rowLength > 0;
    for (int i = 0; i < l.numBuf; i++) {
        int32_t offset = static_cast<int32_t>(readU32(copy, iracingRowOffsetAt(i)));
        l.rowOffset[i] = offset > 0 ? static_cast<size_t>(offset) : 0;
        if (offset < static_cast<int32_t>(IRACING_HEADER_SIZE) || l.rowOffset[i] + l.rowLength > size)
            l.rowsInside = false;
        if (static_cast<int32_t>(readU32(copy, iracingTickAt(i))) >
            static_cast<int32_t>(readU32(copy, iracingTickAt(l.newest))))
            l.newest = i;
    }
    return l;
}

void writeIracing(unsigned char* file, const unsigned char* fresh, size_t size)
{
    IracingLayout l = iracingLayout(fresh, size);
    size_t tick = iracingTickAt(l.newest);
    // The row about to be rewritten is marked older than any other: a reader picks the
    // previous newest row meanwhile, and one already copying this row sees its tick change.
    putU32(file, tick, static_cast<uint32_t>(-1));
    Range skip[1 + 2 * IRACING_MOST_BUFFERS];
    int count = 0;
    // sessionInfoUpdate, after the session text
    skip[count++] = {IRACING_SESSION_INFO_UPDATE, IRACING_SESSION_INFO_UPDATE + 4};
    for (int i = 0; i < IRACING_MOST_BUFFERS; i++) skip[count++] = {iracingTickAt(i), iracingTickAt(i) + 4};
    if (l.rowsInside)
        for (int i = 0; i < l.numBuf; i++)
            if (i != l.newest) skip[count++] = {l.rowOffset[i], l.rowOffset[i] + l.rowLength};
    for (int i = 1; i < count; i++)  // a handful of ranges: sorted by insertion
        for (int j = i; j > 0 && skip[j].from < skip[j - 1].from; j--) std::swap(skip[j], skip[j - 1]);
    copyOutside(file, fresh, size, skip, count);
    putU32(file, IRACING_SESSION_INFO_UPDATE, readU32(fresh, IRACING_SESSION_INFO_UPDATE));
    putU32(file, tick, readU32(fresh, tick));
}

void writePcars2(unsigned char* file, const unsigned char* fresh, size_t size)
{
    uint32_t sequence = readU32(fresh, PCARS2_SEQUENCE_NUMBER);
    putU32(file, PCARS2_SEQUENCE_NUMBER, sequence | 1);  // odd: being written
    Range skip{PCARS2_SEQUENCE_NUMBER, PCARS2_SEQUENCE_NUMBER + 4};
    copyOutside(file, fresh, size, &skip, 1);
    putU32(file, PCARS2_SEQUENCE_NUMBER, sequence);
}

void writeRfactor2(unsigned char* file, const unsigned char* fresh, size_t size)
{
    uint32_t version = readU32(fresh, RFACTOR2_VERSION_BEGIN);
    uint32_t mark = version + 1;
    if (mark == readU32(file, RFACTOR2_VERSION_END)) mark++;
    putU32(file, RFACTOR2_VERSION_BEGIN, mark);  // begin no longer equal to end: being written
    Range skip{RFACTOR2_VERSION_BEGIN, RFACTOR2_VERSION_END + 4};
    copyOutside(file, fresh, size, &skip, 1);
    putU32(file, RFACTOR2_VERSION_END, version);
    putU32(file, RFACTOR2_VERSION_BEGIN, version);
}

}  // namespace

bool needsNewFile(CopyRule rule, const unsigned char* previous, const unsigned char* fresh, size_t size)
{
    if (rule != CopyRule::iracing || size < IRACING_HEADER_SIZE) return false;
    // Version, status aside: the counts and offsets of the header, and each row's offset.
    const size_t layoutFields[] = {IRACING_SESSION_INFO_LENGTH, IRACING_SESSION_INFO_OFFSET, IRACING_VARIABLE_COUNT,
                                   IRACING_VARIABLE_HEADER_OFFSET, IRACING_BUFFER_COUNT, IRACING_BUFFER_LENGTH,
                                   iracingRowOffsetAt(0), iracingRowOffsetAt(1), iracingRowOffsetAt(2),
                                   iracingRowOffsetAt(3)};
    for (size_t offset : layoutFields)
        if (readU32(previous, offset) != readU32(fresh, offset)) return true;
    IracingLayout before = iracingLayout(previous, size), now = iracingLayout(fresh, size);
    return static_cast<int32_t>(readU32(fresh, iracingTickAt(now.newest))) <
           static_cast<int32_t>(readU32(previous, iracingTickAt(before.newest)));
}

bool writeInPlace(CopyRule rule, unsigned char* file, const unsigned char* fresh, size_t size, unsigned char* fileLock)
{
    switch (rule) {
    case CopyRule::iracing:
        if (size >= IRACING_HEADER_SIZE) {
            writeIracing(file, fresh, size);
            return true;
        }
        break;
    case CopyRule::assettoPaged:
        if (size >= 4) {
            copyWithCounterLast(file, fresh, size, ASSETTO_PACKET_ID);
            return true;
        }
        break;
    case CopyRule::pcars2:
        if (size >= PCARS2_SIZE) {
            writePcars2(file, fresh, size);
            return true;
        }
        break;
    case CopyRule::raceroom:
        // Known only when the view holds its layout's header and tick count.
        if (const RaceRoomLayout* layout = raceRoomLayout(fresh, size)) {
            copyWithCounterLast(file, fresh, size, layout->tickCount);
            return true;
        }
        break;
    case CopyRule::rfactor2:
        if (size >= 8) {
            writeRfactor2(file, fresh, size);
            return true;
        }
        break;
    case CopyRule::lmuData:
        if (fileLock) {
            // Our lock with the reader, taken as LMU's is: by tries only, never waiting.
            volatile LONG* busy = reinterpret_cast<volatile LONG*>(fileLock) + LMU_LOCK_BUSY;
            int tries = 0;
            while (InterlockedCompareExchange(busy, 1, 0) != 0)
                if (++tries == LMU_LOCK_TRIES) return false;
            memcpy(file, fresh, size);
            InterlockedExchange(busy, 0);
            return true;
        }
        break;
    case CopyRule::assettoStatic:
    case CopyRule::lmuLock:
        break;
    }
    memcpy(file, fresh, size);
    return true;
}

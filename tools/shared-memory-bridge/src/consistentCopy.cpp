/*
 * Takes a copy of a live game mapping by the game's own rule, with a bounded number of tries. Most
 * rules read a counter the game changes while writing, before and after the copy, and return false
 * when no try saw it unchanged. LMU instead takes the game's lock word with a compare-exchange.
 * Mappings too small for their counters, rules without one and unknown RaceRoom versions get a
 * plain copy.
 */
#include "consistentCopy.h"

#include <cstdint>
#include <cstring>

namespace {

// maxTries bounds the counter rules; lockTries bounds the compare-exchange attempts on LMU's busy
// word.
const int maxTries = 3;
const int lockTries = 1000;

// A counter read between full barriers, so that the copy cannot move across it.
uint32_t counterAt(const unsigned char* live, size_t offset)
{
    uint32_t value;
    MemoryBarrier();
    memcpy(&value, live + offset, 4);
    MemoryBarrier();
    return value;
}

// iRacing: the buffer with the largest tick count is the newest row; its tick unchanged across
// the copy means the game did not rewrite it meanwhile.
bool copyIracing(const unsigned char* live, size_t size, unsigned char* out)
{
    int32_t numBuf = static_cast<int32_t>(counterAt(live, 32));
    // The buffer count sits at 32 and the ticks at 48 + 16·i, so buffer 3's tick ends at byte 100.
    // Counts outside 1..4 are taken as 4, and the caller's size check of 112 keeps every read
    // inside the mapping.
    if (numBuf < 1 || numBuf > 4) numBuf = 4;
    for (int t = 0; t < 2; t++) {
        int newest = 0;
        // The newest buffer is chosen again on the second attempt, because the game may have moved
        // on to another buffer meanwhile.
        for (int i = 1; i < numBuf; i++)
            if (static_cast<int32_t>(counterAt(live, 48 + 16 * i)) > static_cast<int32_t>(counterAt(live, 48 + 16 * newest)))
                newest = i;
        uint32_t before = counterAt(live, 48 + 16 * newest);
        memcpy(out, live, size);
        if (counterAt(live, 48 + 16 * newest) == before) return true;
    }
    return false;
}

bool copyWithCounter(const unsigned char* live, size_t size, unsigned char* out, size_t counter)
{
    for (int t = 0; t < maxTries; t++) {
        uint32_t before = counterAt(live, counter);
        memcpy(out, live, size);
        if (counterAt(live, counter) == before) return true;
    }
    return false;
}

bool copyPcars2(const unsigned char* live, size_t size, unsigned char* out)
{
    for (int t = 0; t < maxTries; t++) {
        uint32_t before = counterAt(live, 7320);
        // An odd counter means the game is writing: that try is spent yielding, without copying.
        // The size check of 7324 covers this counter's four bytes at 7320.
        if (before & 1) {
            YieldProcessor();
            continue;
        }
        memcpy(out, live, size);
        if (counterAt(live, 7320) == before) return true;
    }
    return false;
}

bool copyRfactor2(const unsigned char* live, size_t size, unsigned char* out)
{
    for (int t = 0; t < maxTries; t++) {
        // The counters at 0 and 4 must match before the copy, and both must still equal the first
        // after it.
        uint32_t begin = counterAt(live, 0), end = counterAt(live, 4);
        if (begin != end) {
            YieldProcessor();
            continue;
        }
        memcpy(out, live, size);
        if (counterAt(live, 0) == begin && counterAt(live, 4) == begin) return true;
    }
    return false;
}

bool copyLmu(const unsigned char* live, size_t size, unsigned char* out, const LmuLock& lock)
{
    // Without the lock mapping the copy is taken as it is and reported as consistent.
    if (!lock.bytes) {
        memcpy(out, live, size);
        return true;
    }
    if (!tryTakeLock(lock.bytes)) return false;
    memcpy(out, live, size);
    releaseLock(lock.bytes);
    // The game may be waiting for the lock: wake it, as its own readers do.
    if (lock.event && static_cast<int32_t>(counterAt(lock.bytes, 0)) > 0) SetEvent(lock.event);
    return true;
}

}  // namespace

// Each known version's tick offset is listed; 2.15 gives 36, 3.3 gives 40 and 3.5 gives 44. Any
// other version gives -1, and takeConsistentCopy then makes a plain copy.
int raceroomTickOffset(int major, int minor)
{
    if (major == 2 && (minor == 15 || minor == 16)) return 36;
    if (major == 3 && minor >= 1 && minor <= 2) return 36;
    if (major == 3 && minor == 3) return 40;
    if (major == 3 && minor >= 4 && minor <= 5) return 44;
    return -1;
}

bool tryTakeLock(unsigned char* lockBytes)
{
    // The busy word at byte 4 is 0 when free and 1 when held; swapping 0 for 1 takes it. The tries
    // run back to back, without waiting.
    volatile LONG* busy = reinterpret_cast<volatile LONG*>(lockBytes + 4);
    for (int t = 0; t < lockTries; t++)
        if (InterlockedCompareExchange(busy, 1, 0) == 0) return true;
    return false;
}

void releaseLock(unsigned char* lockBytes)
{
    // The interlocked write of 0 acts as a full barrier, so the copy cannot drift past the
    // release.
    InterlockedExchange(reinterpret_cast<volatile LONG*>(lockBytes + 4), 0);
}

bool takeConsistentCopy(CopyRule rule, const unsigned char* live, size_t size, unsigned char* out,
                        const LmuLock& lmuLock)
{
    switch (rule) {
    case CopyRule::iracing:
        if (size >= 112) return copyIracing(live, size, out);
        break;
    case CopyRule::assettoPaged:
        if (size >= 4) return copyWithCounter(live, size, out, 0);
        break;
    case CopyRule::pcars2:
        if (size >= 7324) return copyPcars2(live, size, out);
        break;
    case CopyRule::raceroom:
        // 48 bytes cover the version at 0 and 4 and the furthest tick, 44 + 4.
        if (size >= 48) {
            int32_t major = static_cast<int32_t>(counterAt(live, 0)), minor = static_cast<int32_t>(counterAt(live, 4));
            int tick = raceroomTickOffset(major, minor);
            if (tick >= 0) return copyWithCounter(live, size, out, tick);
        }
        break;
    case CopyRule::rfactor2:
        if (size >= 8) return copyRfactor2(live, size, out);
        break;
    case CopyRule::lmuData:
        return copyLmu(live, size, out, lmuLock);
    case CopyRule::assettoStatic:
    case CopyRule::lmuLock:
        break;
    }
    // Reached for assettoStatic, lmuLock, mappings too small for their rule and unknown RaceRoom
    // versions: the plain copy is reported as consistent.
    memcpy(out, live, size);
    return true;
}

// Le Mans Ultimate: its own mapping, written under the lock of its 8-byte lock mapping.
#include "testGame.h"

namespace {

const int blockSize = 1888;
const int firstBlock = 128468;
const int maxVehicles = 104;
const DWORD mappingSize = firstBlock + maxVehicles * blockSize;
const int playerIdx = 3;

class LmuWriter : public GameWriter {
public:
    bool create() override
    {
        view_ = createNamedMapping(L"LMU_Data", mappingSize, &mapping_);
        lock_ = createNamedMapping(L"LMU_SharedMemoryLockData", 8, &lockMapping_);
        event_ = CreateEventW(nullptr, FALSE, FALSE, L"LMU_SharedMemoryLockEvent");
        if (!view_ || !lock_) return false;
        putU8(view_, 96, 3);  // optionsLocation: on track
        putU8(view_, 128465, playerIdx);
        putU8(view_, 128466, 1);
        putText(view_, block() + 32, "Test Car LMU");
        return true;
    }

    void writeFrame(const Frame& f) override
    {
        volatile LONG* busy = reinterpret_cast<volatile LONG*>(lock_ + 4);
        // The game spins until it has the lock; readers hold it only for a copy.
        while (InterlockedCompareExchange(busy, 1, 0) != 0) YieldProcessor();
        putU8(view_, 1740, 5);  // gamePhase: green flag
        putU8(view_, 1747, 1);  // inRealtime
        putI32(view_, block() + 352, f.gear);
        putF64(view_, block() + 356, f.rpm);
        putF64(view_, block() + 532, f.maxRpm);
        putU8(view_, block() + 604, 0);
        InterlockedExchange(busy, 0);
        if (getI32(lock_, 0) > 0) SetEvent(event_);
    }

private:
    static int block() { return firstBlock + blockSize * playerIdx; }
    HANDLE mapping_ = nullptr;
    HANDLE lockMapping_ = nullptr;
    HANDLE event_ = nullptr;
    unsigned char* view_ = nullptr;
    unsigned char* lock_ = nullptr;
};

}  // namespace

GameWriter* makeLmuWriter() { return new LmuWriter; }

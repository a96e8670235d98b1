// Automobilista 2 / Project CARS 2: the sequence number is odd while the game writes.
#include "testGame.h"

namespace {

// The mapping is made at this size and starts zero-filled, so every offset not written below reads
// as zero.
const DWORD mappingSize = 8192;

class Ams2Writer : public GameWriter {
public:
    bool create() override
    {
        view_ = createNamedMapping(L"$pcars2$", mappingSize, &mapping_);
        if (!view_) return false;
        putU32(view_, 0, 14);  // version: Automobilista 2
        putText(view_, 6444, "Test Car");
        return true;
    }

    void writeFrame(const Frame& f) override
    {
        // The sequence number is made odd before the fields and even after them, so step 3 gives 5
        // and then 6. A reader that sees an odd value, or a value that changed across its copy,
        // knows the frame was half-written. The barriers keep the stores in this order.
        putU32(view_, 7320, 2 * f.step - 1);
        MemoryBarrier();
        putU32(view_, 8, 2);  // playing
        putI32(view_, 20, 0);
        putU32(view_, 6816, 0);
        putF32(view_, 6852, f.rpm);
        putF32(view_, 6856, f.maxRpm);
        putI32(view_, 6876, f.gear);
        MemoryBarrier();
        putU32(view_, 7320, 2 * f.step);
    }

private:
    HANDLE mapping_ = nullptr;
    unsigned char* view_ = nullptr;
};

}  // namespace

GameWriter* makeAms2Writer() { return new Ams2Writer; }

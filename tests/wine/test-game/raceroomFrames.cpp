// RaceRoom: packing 1, offsets by version, engine speeds in radians per second; the
// player's simulation tick counts each step.
#include "testGame.h"

#include <cstdio>

namespace {

// Byte offsets of each field in the $R3E mapping for one major.minor version. Fields shift between
// versions, so every write goes through the chosen layout.
struct Layout {
    int major, minor;
    int paused, inMenus, inReplay, modelId, engineRps, maxEngineRps, upshiftRps, gear, pitLimiter;
    int allDriversOffset, driverDataSize, playerTick;
};
const Layout layouts[] = {
    {2, 16, 16, 20, 24, 1228, 1340, 1344, 1348, 1352, 1504, 1940, 292, 36},
    {3, 1, 16, 20, 24, 1256, 1372, 1376, 1380, 1384, 1548, 1984, 316, 36},
    {3, 2, 16, 20, 24, 1256, 1384, 1388, 1392, 1396, 1560, 1996, 328, 36},
    {3, 3, 20, 24, 28, 1260, 1388, 1392, 1396, 1400, 1564, 2000, 328, 40},
    {3, 4, 20, 24, 28, 1268, 1396, 1400, 1404, 1408, 1572, 2008, 328, 44},
    {3, 5, 20, 24, 28, 1268, 1396, 1400, 1404, 1408, 1572, 2008, 328, 44},
};
// Converts radians per second to rpm: 60 / 2π ≈ 9.549, so 7000 rpm is written as about 733 rad/s.
const float rpmPerRps = 60.0f / 6.28318530718f;

class RaceroomWriter : public GameWriter {
public:
    RaceroomWriter(int major, int minor) : major_(major), minor_(minor) {}

    bool create() override
    {
        for (const Layout& l : layouts)
            if (l.major == major_ && l.minor == minor_) layout_ = &l;
        // An unknown version is published with the newest layout under its own number.
        const Layout& l = layout_ ? *layout_ : layouts[sizeof layouts / sizeof layouts[0] - 1];
        // Room for 128 driver entries from the driver array's start. For 3.5 that is 2008 + 128 *
        // 328 = 43992 bytes.
        size_ = l.allDriversOffset + 128 * l.driverDataSize;
        view_ = createNamedMapping(L"$R3E", size_, &mapping_);
        if (!view_) return false;
        // The requested version is written even when the layout fell back to the newest, so a
        // reader sees the number that was asked for.
        putI32(view_, 0, major_);
        putI32(view_, 4, minor_);
        putI32(view_, 8, l.allDriversOffset);
        putI32(view_, 12, l.driverDataSize);
        putI32(view_, l.modelId, 4711);
        // layout_ is set only when create succeeds, and writeFrame dereferences it, so frames may
        // be written only after create returns true.
        layout_ = &l;
        return true;
    }

    void writeFrame(const Frame& f) override
    {
        const Layout& l = *layout_;
        putI32(view_, l.paused, 0);
        putI32(view_, l.inMenus, 0);
        putI32(view_, l.inReplay, 0);
        putF32(view_, l.engineRps, f.rpm / rpmPerRps);
        putF32(view_, l.maxEngineRps, f.maxRpm / rpmPerRps);
        putF32(view_, l.upshiftRps, f.maxRpm * 0.9f / rpmPerRps);
        putI32(view_, l.gear, f.gear);
        putI32(view_, l.pitLimiter, 0);
        putI32(view_, l.playerTick, static_cast<int32_t>(f.step));
    }

private:
    int major_, minor_;
    const Layout* layout_ = nullptr;
    DWORD size_ = 0;
    HANDLE mapping_ = nullptr;
    unsigned char* view_ = nullptr;
};

}  // namespace

GameWriter* makeRaceroomWriter(int major, int minor) { return new RaceroomWriter(major, minor); }

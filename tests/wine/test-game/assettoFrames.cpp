// Assetto Corsa and ACC: three pages. The static page is written once; physics and graphics
// carry a packet id that counts each step.
#include "testGame.h"

namespace {

const DWORD physicsSize = 800;
const DWORD graphicsSize = 1600;
const DWORD staticSize = 820;

class AssettoWriter : public GameWriter {
public:
    bool create() override
    {
        physics_ = createNamedMapping(L"Local\\acpmf_physics", physicsSize, &handles_[0]);
        graphics_ = createNamedMapping(L"Local\\acpmf_graphics", graphicsSize, &handles_[1]);
        static_ = createNamedMapping(L"Local\\acpmf_static", staticSize, &handles_[2]);
        if (!physics_ || !graphics_ || !static_) return false;
        const wchar_t model[] = L"test_car";
        memcpy(static_ + 68, model, sizeof model);
        return true;
    }

    void writeFrame(const Frame& f) override
    {
        if (f.step == 1) putI32(static_, 412, static_cast<int32_t>(f.maxRpm));
        putI32(physics_, 16, f.gear + 1);  // 0 reverse, 1 neutral, 2 first
        putI32(physics_, 20, static_cast<int32_t>(f.rpm));
        putI32(physics_, 248, 0);
        putI32(physics_, 0, static_cast<int32_t>(f.step));
        putI32(graphics_, 4, 2);  // live
        putI32(graphics_, 0, static_cast<int32_t>(f.step));
    }

private:
    HANDLE handles_[3] = {};
    unsigned char* physics_ = nullptr;
    unsigned char* graphics_ = nullptr;
    unsigned char* static_ = nullptr;
};

}  // namespace

GameWriter* makeAssettoWriter() { return new AssettoWriter; }

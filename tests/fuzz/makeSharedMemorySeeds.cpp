// Writes the shared-memory fuzz target's seeds into the folder given: one
// view of each game laid out as the game lays it out, behind the target's
// selector byte and page split.
#include "support/sharedMemoryViews.h"

#include <cstdio>
#include <string>

using namespace views;

static bool writeSeed(const std::string& folder, const char* name, unsigned char game, const std::vector<Bytes>& pages)
{
    // The target reads byte 0 as the game selector and bytes 1 to 3 as the little-endian offset
    // where the first page ends.
    Bytes seed = {game, 0, 0, 0};
    // A single page is the whole rest, so its split stays 0.
    size_t split = pages.size() > 1 ? pages[0].size() : 0;
    // For example, a first page of 0x012345 bytes is stored as 0x45, 0x23, 0x01.
    seed[1] = (unsigned char)split, seed[2] = (unsigned char)(split >> 8), seed[3] = (unsigned char)(split >> 16);
    for (const Bytes& page : pages)
        seed.insert(seed.end(), page.begin(), page.end());
    FILE* file = fopen((folder + "/" + name).c_str(), "wb");
    if (!file)
        return false;
    // Both the write and the close are checked, since fclose can fail while flushing the buffered
    // bytes.
    bool written = fwrite(seed.data(), 1, seed.size(), file) == seed.size();
    return fclose(file) == 0 && written;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_shared_memory_seeds FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    AssettoFrame assetto;
    RFactor2Frame rf2;
    RaceRoomFrame r3e216;
    // With layout 0 this frame gives a second RaceRoom seed, under the same selector 3 as the
    // default frame.
    r3e216.layout = 0;
    // The && chain stops at the first seed that fails, so later seeds are not written and the exit
    // code is 1.
    bool ok = writeSeed(folder, "iracing", 0, {iRacing(IRacingFrame())}) &&
              writeSeed(folder, "assetto", 1, {assettoPhysics(assetto), assettoGraphics(assetto), assettoStatic(assetto)}) &&
              writeSeed(folder, "ams2", 2, {pcars2(Pcars2Frame())}) &&
              writeSeed(folder, "raceroom-3.5", 3, {raceRoom(RaceRoomFrame())}) &&
              writeSeed(folder, "raceroom-2.16", 3, {raceRoom(r3e216)}) &&
              writeSeed(folder, "lmu", 4, {lmu(LmuFrame())}) &&
              writeSeed(folder, "rfactor2", 5, {rFactor2Telemetry(rf2, 3), rFactor2Scoring(rf2, 3)});
    return ok ? 0 : 1;
}

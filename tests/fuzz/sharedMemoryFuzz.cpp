// In-process fuzz target of the shared-memory readers: the first byte picks
// the game, the next three (little-endian) where a game with two or three pages
// splits the rest between them; each page is copied to a buffer of exactly
// its size, so that a read past a view's end is caught. Each page goes
// through its game's consistent copy and the sample's reader, whose figures
// must stay sane.
#include "telemetry/sharedMemory/consistentCopy.h"
#include "telemetry/sharedMemory/sharedMemorySample.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool holds, const char* what)
{
    if (!holds) {
        fprintf(stderr, "shared memory fuzz: %s\n", what);
        abort();
    }
}

void checkSample(const TelemetrySample& sample)
{
    if (!sample.valid)
        return;
    // The engine speed goes on as the game gave it (the lights take care
    // of a strange one); the range's figures are sane or 0, none.
    const float figures[] = {sample.topRpm, sample.shiftRpm, sample.firstLightRpm, sample.allLightsRpm,
                             sample.blinkRpm};
    for (float rpm : figures)
        check(rpm >= 0.0f && rpm < 100000.0f, "a range figure that is negative, too large or not a number");
    check(sample.car[CAR_NAME_SIZE - 1] == 0, "the car's name is not ended");
    check(sample.source[sizeof(sample.source) - 1] == 0 && sample.game[sizeof(sample.game) - 1] == 0,
          "the names are not ended");
}

// A page of exactly its size, and its snapshot.
struct Page {
    std::vector<unsigned char> view, snapshot;
    Page(const uint8_t* data, size_t size) : view(data, data + size), snapshot(size, 0xA5) {}
    const unsigned char* bytes() const { return view.empty() ? nullptr : view.data(); }
    unsigned char* copy() { return snapshot.empty() ? nullptr : snapshot.data(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    int game = data[0] % 6;
    size_t split = data[1] | (size_t)data[2] << 8 | (size_t)data[3] << 16;
    data += 4, size -= 4;
    if (split > size)
        split = size;
    Page first(data, split), second(data + split, (size - split) / 2), third(data + split + (size - split) / 2,
                                                                            size - split - (size - split) / 2);
    Page whole(data, size);
    switch (game) {
    case 0: {
        int32_t tick;
        for (bool withText : {false, true}) {
            if (copyIRacing(whole.bytes(), size, whole.copy(), withText, tick) == COPY_TAKEN) {
                IRacingSession session = readIRacingSession(whole.copy(), size);
                check(session.car[CAR_NAME_SIZE - 1] == 0, "iRacing's car name is not ended");
                checkSample(readIRacing(whole.copy(), size, session));
            }
        }
        // The reader on bytes as they came, as if a copy had taken them.
        checkSample(readIRacing(whole.bytes(), size, readIRacingSession(whole.bytes(), size)));
        break;
    }
    case 1:
        copyAssetto(first.bytes(), first.view.size(), first.copy());
        copyAssetto(second.bytes(), second.view.size(), second.copy());
        copyAssetto(third.bytes(), third.view.size(), third.copy());
        checkSample(readAssetto(first.bytes(), first.view.size(), second.bytes(), second.view.size(), third.bytes(),
                                third.view.size()));
        break;
    case 2:
        if (copyPcars2(whole.bytes(), size, whole.copy()) == COPY_TAKEN)
            checkSample(readPcars2(whole.copy(), size));
        checkSample(readPcars2(whole.bytes(), size));
        break;
    case 3:
        if (copyRaceRoom(whole.bytes(), size, whole.copy()) == COPY_TAKEN)
            checkSample(readRaceRoom(whole.copy(), size));
        checkSample(readRaceRoom(whole.bytes(), size));
        break;
    case 4: {
        LONG lock[2] = {0, (LONG)(split & 1)};
        bool wake;
        for (bool withWhole : {false, true}) {
            if (copyLmu(whole.bytes(), size, lock, whole.copy(), withWhole, wake) == COPY_TAKEN)
                checkSample(readLmu(whole.copy(), size));
        }
        check(lock[1] == (LONG)(split & 1), "LMU's lock was not left as found");
        checkSample(readLmu(whole.bytes(), size));
        break;
    }
    default:
        copyRFactor2(first.bytes(), first.view.size(), first.copy());
        checkSample(readRFactor2(first.bytes(), first.view.size(), second.bytes(), second.view.size()));
        break;
    }
    return 0;
}

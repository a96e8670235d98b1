// usage: tachglow-test-game --game iracing|assetto|ams2|raceroom|lmu|rfactor2
//            [--seconds S] [--stop-file PATH] [--rpm-from N] [--rpm-to N] [--max-rpm N]
//            [--ramp-seconds S] [--raceroom-version MAJOR.MINOR]
// Makes the game's named mappings, then writes a frame about every 16 ms (60 Hz): the engine
// speed rises from --rpm-from to --rpm-to over --ramp-seconds and holds there, in third gear.
// It ends after --seconds (default 10) or as soon as the file --stop-file exists, and lets
// its mappings go with the process, as the game does when it ends.
#include "testGame.h"

#include <cstdio>
#include <cwchar>
#include <memory>

namespace {

struct Options {
    const wchar_t* game = nullptr;
    double seconds = 10;
    const wchar_t* stopFile = nullptr;
    double rpmFrom = 1000, rpmTo = 7000, maxRpm = 8000, rampSeconds = 2;
    int r3eMajor = 3, r3eMinor = 5;
};

bool parse(int argc, wchar_t** argv, Options* o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const wchar_t* name = argv[i];
        const wchar_t* value = argv[i + 1];
        if (!wcscmp(name, L"--game")) o->game = value;
        else if (!wcscmp(name, L"--seconds")) o->seconds = _wtof(value);
        else if (!wcscmp(name, L"--stop-file")) o->stopFile = value;
        else if (!wcscmp(name, L"--rpm-from")) o->rpmFrom = _wtof(value);
        else if (!wcscmp(name, L"--rpm-to")) o->rpmTo = _wtof(value);
        else if (!wcscmp(name, L"--max-rpm")) o->maxRpm = _wtof(value);
        else if (!wcscmp(name, L"--ramp-seconds")) o->rampSeconds = _wtof(value);
        else if (!wcscmp(name, L"--raceroom-version")) {
            if (swscanf(value, L"%d.%d", &o->r3eMajor, &o->r3eMinor) != 2) return false;
        } else return false;
    }
    return o->game && argc % 2 == 1;
}

GameWriter* makeWriter(const Options& o)
{
    if (!wcscmp(o.game, L"iracing")) return makeIracingWriter();
    if (!wcscmp(o.game, L"assetto")) return makeAssettoWriter();
    if (!wcscmp(o.game, L"ams2")) return makeAms2Writer();
    if (!wcscmp(o.game, L"raceroom")) return makeRaceroomWriter(o.r3eMajor, o.r3eMinor);
    if (!wcscmp(o.game, L"lmu")) return makeLmuWriter();
    if (!wcscmp(o.game, L"rfactor2")) return makeRfactor2Writer();
    return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    Options o;
    if (!parse(argc, argv, &o)) {
        fwprintf(stderr, L"usage: tachglow-test-game --game iracing|assetto|ams2|raceroom|lmu|rfactor2 "
                         L"[--seconds S] [--stop-file PATH] [--rpm-from N] [--rpm-to N] [--max-rpm N] "
                         L"[--ramp-seconds S] [--raceroom-version MAJOR.MINOR]\n");
        return 2;
    }
    std::unique_ptr<GameWriter> writer(makeWriter(o));
    if (!writer) {
        fwprintf(stderr, L"test game: unknown game %ls\n", o.game);
        return 2;
    }
    if (!writer->create()) return 1;
    wprintf(L"test game: %ls is writing\n", o.game);
    fflush(stdout);

    ULONGLONG start = GetTickCount64();
    for (uint32_t step = 1;; step++) {
        double t = (GetTickCount64() - start) / 1000.0;
        if (t >= o.seconds) break;
        if (o.stopFile && GetFileAttributesW(o.stopFile) != INVALID_FILE_ATTRIBUTES) break;
        double share = o.rampSeconds > 0 && t < o.rampSeconds ? t / o.rampSeconds : 1.0;
        Frame f;
        f.rpm = static_cast<float>(o.rpmFrom + (o.rpmTo - o.rpmFrom) * share);
        f.maxRpm = static_cast<float>(o.maxRpm);
        f.gear = 3;
        f.step = step;
        writer->writeFrame(f);
        Sleep(16);
    }
    wprintf(L"test game: %ls ended\n", o.game);
    return 0;
}

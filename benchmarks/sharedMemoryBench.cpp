// What one poll of a shared-memory game costs: the consistent copy, the
// sample and its publication under rpmLock, on a mapping of a /dev/shm-style
// file (the stand-in's, in a folder of the benchmark's own), with the game
// writing a new frame before each poll (a counter stepped in the file: a
// 4-byte store, inside the measured time). The floor is one memcpy of the
// whole view. The receiver thread polls every 10 ms: 100 times the poll's
// time is the share of a core the source costs while its game runs. The
// views are the tests' (iRacing's with ten variables, LMU's with 104 cars).
#include "app/processState.h"
#include "support/sharedMemoryViews.h"
#include "telemetry/sharedMemory/mappingLayouts.h"
#include "telemetry/sharedMemory/sharedMemoryPollers.h"
#include "telemetry/telemetryReceiver.h"
#include "testworld/testWorld.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace views;

namespace {

struct GameFiles {
    const char* name;
    bool (*poll)(TelemetrySample& sample);
    std::vector<std::pair<std::string, Bytes>> files;
    size_t counterFile, counterOffset;  // where the game's new frame shows
    uint32_t step;
    bool paired = false;  // rFactor 2: the version pair, both words stepped
};

GameFiles gameFiles(int game)
{
    RaceRoomFrame r3e;
    AssettoFrame assetto;
    RFactor2Frame rf2;
    switch (game) {
    case GAME_IRACING:
        return {"iracing", pollIRacing, {{"IRSDKMemMapFileName", iRacing(IRacingFrame())}}, 0, IRACING_BUFFERS + 16, 1};
    case GAME_ASSETTO:
        return {"assetto", pollAssetto,
                {{"acpmf_physics", assettoPhysics(assetto)}, {"acpmf_graphics", assettoGraphics(assetto)},
                 {"acpmf_static", assettoStatic(assetto)}},
                0, ASSETTO_PACKET_ID, 1};
    case GAME_PCARS2:
        return {"ams2", pollPcars2Memory, {{"$pcars2$", pcars2(Pcars2Frame())}}, 0, PCARS2_SEQUENCE_NUMBER, 2};
    case GAME_RACEROOM:
        return {"raceroom", pollRaceRoom, {{"$R3E", raceRoom(r3e)}}, 0, RACEROOM_LAYOUTS[4].tickCount, 1};
    case GAME_LMU:
        return {"lmu", pollLmu, {{"LMU_Data", lmu(LmuFrame(), 104)}, {"LMU_SharedMemoryLockData", Bytes(8, 0)}}, 0,
                LMU_TELEMETRY_BLOCKS + 2 * RF_VEHICLE_SIZE + RF_VEHICLE_RPM, 1};
    default:
        return {"rfactor2", pollRFactor2,
                {{"$rFactor2SMMP_Telemetry$", rFactor2Telemetry(rf2)}, {"$rFactor2SMMP_Scoring$", rFactor2Scoring(rf2)}},
                0, RFACTOR2_VERSION_BEGIN, 1, true};
    }
}

std::string makeRoot(const GameFiles& game)
{
    char folder[] = "/tmp/tachglow-bench-shm-XXXXXX";
    if (!mkdtemp(folder))
        return "";
    std::string root = folder;
    mkdir((root + "/dev").c_str(), 0700);
    mkdir((root + "/dev/shm").c_str(), 0700);
    for (const auto& file : game.files) {
        int fd = open((root + "/dev/shm/" + file.first).c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || write(fd, file.second.data(), file.second.size()) != (ssize_t)file.second.size())
            return "";
        close(fd);
    }
    return root;
}

void pollSharedMemory(benchmark::State& state)
{
    GameFiles game = gameFiles((int)state.range(0));
    state.SetLabel(game.name);
    std::string root = makeRoot(game);
    const std::pair<std::string, Bytes>& counted = game.files[game.counterFile];
    int fd = open((root + "/dev/shm/" + counted.first).c_str(), O_RDWR);
    unsigned char* writer = fd >= 0 ? (unsigned char*)mmap(nullptr, counted.second.size(), PROT_READ | PROT_WRITE,
                                                          MAP_SHARED, fd, 0)
                                    : (unsigned char*)MAP_FAILED;
    if (root.empty() || writer == MAP_FAILED) {
        state.SkipWithError("could not write the game's files");
        return;
    }
    {
        standin::TestWorld world;
        process = ProcessState{};
        world.setFileMappingRoot(root);
        process.rpmLock = CreateMutexW(nullptr, FALSE, nullptr);
        TelemetrySample sample;
        game.poll(sample);  // opens the mappings
        uint32_t counter;
        memcpy(&counter, writer + game.counterOffset, sizeof(counter));
        size_t published = 0;
        for (auto _ : state) {
            counter += game.step;
            memcpy(writer + game.counterOffset, &counter, sizeof(counter));
            if (game.paired)
                memcpy(writer + RFACTOR2_VERSION_END, &counter, sizeof(counter));
            if (game.poll(sample)) {
                publishTelemetrySample(sample);
                ++published;
            }
        }
        if (published != (size_t)state.iterations())
            state.SkipWithError("a new frame was not published");
        closeSharedMemorySources();
        process = ProcessState{};
    }
    munmap(writer, counted.second.size());
    close(fd);
    system(("rm -rf '" + root + "'").c_str());
}
BENCHMARK(pollSharedMemory)->DenseRange(0, SHARED_MEMORY_GAMES - 1);

// The floor: one memcpy of each of the game's views, whole.
void copyViewsFloor(benchmark::State& state)
{
    GameFiles game = gameFiles((int)state.range(0));
    state.SetLabel(game.name);
    std::vector<Bytes> copies;
    for (const auto& file : game.files)
        copies.push_back(Bytes(file.second.size()));
    for (auto _ : state) {
        for (size_t i = 0; i < copies.size(); ++i) {
            memcpy(copies[i].data(), game.files[i].second.data(), copies[i].size());
            benchmark::DoNotOptimize(copies[i].data());
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(copyViewsFloor)->DenseRange(0, SHARED_MEMORY_GAMES - 1);

}  // namespace

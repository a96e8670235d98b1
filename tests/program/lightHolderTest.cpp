// Who holds the lights, over traces of samples from several sources, with
// the time passed in.
#include "telemetry/lightHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const int LFS = 0, FORZA = 1, IRACING = 2;

// One source sending every `periodMs` from `from` to before `to`, racing or not
// (Forza from 1003 every 17 ms to before 3000 sends last at 2992).
struct Stream {
    int source;
    DWORD from, to, periodMs;
    bool racing;
};

// Runs the streams' samples in arrival order and returns, for every
// sample, which source held the lights after it.
struct Trace {
    std::vector<DWORD> at;
    std::vector<int> sources;
    std::vector<int> holders;
    std::vector<bool> lit;  // the sample lit the wheel
};

Trace run(const std::vector<Stream>& streams)
{
    struct Sample {
        DWORD at;
        int source;
        bool racing;
    };
    std::vector<Sample> samples;
    for (const Stream& s : streams) {
        for (DWORD t = s.from; t < s.to; t += s.periodMs)
            samples.push_back({t, s.source, s.racing});
    }
    std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.at < b.at; });
    LightHolder holder;
    Trace trace;
    for (const Sample& s : samples) {
        bool lights = takeSampleForLights(holder, s.source, s.racing, 1000000 + s.at);
        trace.at.push_back(s.at);
        trace.sources.push_back(s.source);
        trace.holders.push_back(holder.holder);
        trace.lit.push_back(lights);
        EXPECT_EQ(lights, holder.holder == s.source) << "at " << s.at;
    }
    return trace;
}

// The holder after the last sample at or before `t`.
int holderAt(const Trace& trace, DWORD t)
{
    int holder = -1;
    for (size_t i = 0; i < trace.at.size() && trace.at[i] <= t; ++i)
        holder = trace.holders[i];
    return holder;
}

// How often the holder changed between `from` and `to`.
int changes(const Trace& trace, DWORD from, DWORD to)
{
    int count = 0;
    for (size_t i = 1; i < trace.at.size(); ++i) {
        if (trace.at[i] > from && trace.at[i] <= to && trace.holders[i] != trace.holders[i - 1])
            ++count;
    }
    return count;
}

}  // namespace

TEST(LightHolderTest, TheHolderOverTime)
{
    const struct {
        const char* name;
        std::vector<Stream> streams;
        std::vector<std::pair<DWORD, int>> holders;  // at a time, who holds
    } cases[] = {
        {"two games overlapping: the newer holds until quiet a second, then the older that still races",
         {{LFS, 0, 6000, 10, true}, {FORZA, 1003, 3000, 17, true}},
         {{999, LFS}, {1003, FORZA}, {2999, FORZA}, {3990, FORZA}, {4000, LFS}, {5990, LFS}}},
        {"a game in its menus beside one racing never takes the lights",
         {{LFS, 0, 4000, 10, true}, {FORZA, 500, 4000, 17, false}},
         {{499, LFS}, {510, LFS}, {3990, LFS}}},
        {"the game in its menus starts a race: it begins, and takes them",
         {{LFS, 0, 4000, 10, true}, {FORZA, 500, 2000, 17, false}, {FORZA, 2001, 4000, 17, true}},
         {{1990, LFS}, {2001, FORZA}, {3990, FORZA}}},
        {"the holder goes to its menus: the lights go at once to the other that races",
         {{LFS, 0, 4000, 10, true}, {FORZA, 500, 2000, 17, true}, {FORZA, 2000, 4000, 17, false}},
         {{1990, FORZA}, {2000, LFS}, {3990, LFS}}},
        {"one game restarting after a second's silence takes the lights back from the one that began later",
         {{LFS, 0, 1000, 10, true}, {FORZA, 200, 5000, 17, true}, {LFS, 2500, 5000, 10, true}},
         {{190, LFS}, {200, FORZA}, {2490, FORZA}, {2500, LFS}, {4990, LFS}}},
        {"a pause shorter than a second is no beginning",
         {{LFS, 0, 1000, 10, true}, {FORZA, 200, 5000, 17, true}, {LFS, 1800, 5000, 10, true}},
         {{1800, FORZA}, {4990, FORZA}}},
        {"a shared-memory game (60 frames a second) beside a UDP one",
         {{IRACING, 0, 5000, 16, true}, {LFS, 1000, 3000, 10, true}},
         {{990, IRACING}, {1000, LFS}, {3990, LFS}, {4001, IRACING}}},
        {"the only game in its menus keeps the lights (nothing else to follow)",
         {{LFS, 0, 1000, 10, true}, {LFS, 1000, 2000, 10, false}},
         {{990, LFS}, {1990, LFS}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace = run(c.streams);
        for (const auto& expected : c.holders)
            EXPECT_EQ(expected.second, holderAt(trace, expected.first)) << "at " << expected.first;
    }
}

// The fault this rule mends: two games both sending, the lights flipping
// with every datagram. Whatever their rates, the holder changes only when
// one begins.
TEST(LightHolderTest, TwoSourcesThatBothKeepSendingNeverTradeTheLights)
{
    const DWORD periods[][2] = {{10, 17}, {17, 10}, {16, 16}, {33, 10}};
    for (const auto& p : periods) {
        SCOPED_TRACE(std::to_string(p[0]) + " and " + std::to_string(p[1]) + " ms");
        Trace trace = run({{LFS, 0, 3000, p[0], true}, {FORZA, 5, 3000, p[1], true}});
        EXPECT_EQ(1, changes(trace, 0, 3000)) << "only when the second began";
        EXPECT_EQ(FORZA, holderAt(trace, 2999));
        for (size_t i = 0; i < trace.at.size(); ++i) {
            if (trace.at[i] >= 5) {
                EXPECT_EQ(trace.sources[i] == FORZA, trace.lit[i]) << "at " << trace.at[i];
            }
        }
    }
}

TEST(LightHolderTest, TheClockWrappingIsNoSilence)
{
    LightHolder holder;
    DWORD t = 0xFFFFFF00u;
    ASSERT_TRUE(takeSampleForLights(holder, LFS, true, t));
    ASSERT_FALSE(takeSampleForLights(holder, FORZA, false, t + 5));
    for (int i = 1; i < 100; ++i) {
        EXPECT_TRUE(takeSampleForLights(holder, LFS, true, t + i * 10)) << i;
        EXPECT_FALSE(takeSampleForLights(holder, FORZA, false, t + i * 10 + 5)) << i;
    }
    EXPECT_FALSE(takeSampleForLights(holder, HOLDER_MOST_SOURCES, true, t)) << "an index out of range holds nothing";
    EXPECT_EQ(LFS, holder.holder);
}

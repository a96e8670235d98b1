// iRacing: a header, a table of variable headers, the session text and three rows written
// in turn; each row's tick count is set after its row, and the data-valid event is pulsed.
#include "testGame.h"

#include <cstdio>

namespace {

const int varHeaderOffset = 144;
const int sessionInfoOffset = 2048;
const int sessionInfoLen = 8192;
const int firstRowOffset = 16384;
const int bufLen = 4096;
const int numBuf = 3;
// The header and variable table fit below offset 16384, and the three 4096-byte rows follow, so
// the mapping is 16384 + 3 * 4096 = 28672 bytes.
const DWORD mappingSize = firstRowOffset + numBuf * bufLen;

struct Variable {
    const char* name;
    int type;  // 1 bool, 2 int, 3 bit field, 4 float
    int offset;
};
const Variable variables[] = {
    {"RPM", 4, 0},
    {"Gear", 2, 4},
    {"IsOnTrack", 1, 8},
    {"IsReplayPlaying", 1, 9},
    {"PlayerCarSLFirstRPM", 4, 12},
    {"PlayerCarSLShiftRPM", 4, 16},
    {"PlayerCarSLLastRPM", 4, 20},
    {"PlayerCarSLBlinkRPM", 4, 24},
    {"EngineWarnings", 3, 28},
};
const int numVars = sizeof variables / sizeof variables[0];

class IracingWriter : public GameWriter {
public:
    bool create() override
    {
        view_ = createNamedMapping(L"Local\\IRSDKMemMapFileName", mappingSize, &mapping_);
        if (!view_) return false;
        event_ = CreateEventW(nullptr, TRUE, FALSE, L"Local\\IRSDKDataValidEvent");
        putI32(view_, 0, 2);  // version
        putI32(view_, 4, 1);  // status: connected
        putI32(view_, 8, 60); // tickRate
        putI32(view_, 12, 1); // sessionInfoUpdate
        putI32(view_, 16, sessionInfoLen);
        putI32(view_, 20, sessionInfoOffset);
        putI32(view_, 24, numVars);
        putI32(view_, 28, varHeaderOffset);
        putI32(view_, 32, numBuf);
        putI32(view_, 36, bufLen);
        // Buffer descriptors are 16 bytes apart from offset 48. Each has the tick count at +0, set
        // in each frame, and the row offset at +4, so buffer 1 points to 20480.
        for (int i = 0; i < numBuf; i++) putI32(view_, 48 + 16 * i + 4, firstRowOffset + i * bufLen);
        for (int k = 0; k < numVars; k++) {
            // Variable headers are 144 bytes apart from offset 144: type, offset in the row, count
            // 1, and the name at +16. Nine of them end at 1440, below the session text at 2048.
            int at = varHeaderOffset + 144 * k;
            putI32(view_, at + 0, variables[k].type);
            putI32(view_, at + 4, variables[k].offset);
            putI32(view_, at + 8, 1);
            putText(view_, at + 16, variables[k].name);
        }
        return true;
    }

    void writeFrame(const Frame& f) override
    {
        if (f.step == 1) writeSessionText(f.maxRpm);
        // Rows are taken in turn by step modulo 3: step 1 writes row 1 and step 3 writes row 0.
        // The previous step's row stays intact while this one is written.
        int i = static_cast<int>(f.step % numBuf);
        unsigned char* row = view_ + firstRowOffset + i * bufLen;
        putF32(row, 0, f.rpm);
        putI32(row, 4, f.gear);
        putU8(row, 8, 1);
        putU8(row, 9, 0);
        // The shift-light thresholds are 80, 85, 90 and 95 per cent of max, so 8000 gives 6400,
        // 6800, 7200 and 7600.
        putF32(row, 12, f.maxRpm * 0.80f);
        putF32(row, 16, f.maxRpm * 0.85f);
        putF32(row, 20, f.maxRpm * 0.90f);
        putF32(row, 24, f.maxRpm * 0.95f);
        putU32(row, 28, 0);
        // The barrier keeps the row's stores ahead of its tick count, so the row with the highest
        // tick is complete.
        MemoryBarrier();
        putI32(view_, 48 + 16 * i, static_cast<int32_t>(f.step));
        PulseEvent(event_);
    }

private:
    void writeSessionText(float maxRpm)
    {
        char text[1024];
        snprintf(text, sizeof text,
                 "---\nDriverInfo:\n DriverCarIdx: 0\n DriverCarIdleRPM: 900.000\n DriverCarRedLine: %.3f\n"
                 " DriverCarSLFirstRPM: %.3f\n DriverCarSLShiftRPM: %.3f\n DriverCarSLLastRPM: %.3f\n"
                 " DriverCarSLBlinkRPM: %.3f\n Drivers:\n - CarIdx: 0\n   CarScreenName: Test Car\n"
                 "   CarPath: testcar\n...\n",
                 maxRpm, maxRpm * 0.80f, maxRpm * 0.85f, maxRpm * 0.90f, maxRpm * 0.95f);
        putText(view_, sessionInfoOffset, text);
        // The session-info update counter starts at 1 in create, so the text written on step 1
        // raises it to 2.
        putI32(view_, 12, getI32(view_, 12) + 1);
    }

    HANDLE mapping_ = nullptr;
    HANDLE event_ = nullptr;
    unsigned char* view_ = nullptr;
};

}  // namespace

GameWriter* makeIracingWriter() { return new IracingWriter; }

// The test game: a Windows program that publishes one sim's telemetry as the sim does, in a
// named file mapping laid out as TELEMETRY-FORMATS.md says, so that tachglow.exe and the
// bridge can be tested under Wine without the game. Each game's writer is a file of its own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

// One frame of the drive: what the game would show at this moment.
struct Frame {
    float rpm;
    float maxRpm;
    int gear;      // -1 reverse, 0 neutral, 1 first (each writer converts to its game's numbering)
    uint32_t step; // counts up by one each frame, from 1
};

// A game's mappings: made once, then one frame written at a time, the way the game writes it.
struct GameWriter {
    virtual ~GameWriter() = default;
    virtual bool create() = 0;  // false: a mapping could not be made (named on standard error)
    virtual void writeFrame(const Frame& frame) = 0;
};

GameWriter* makeIracingWriter();
GameWriter* makeAssettoWriter();
GameWriter* makeAms2Writer();
GameWriter* makeRaceroomWriter(int versionMajor, int versionMinor);
GameWriter* makeLmuWriter();
GameWriter* makeRfactor2Writer();

// A named mapping of `size` bytes backed by the paging file, zero-filled; null on failure.
unsigned char* createNamedMapping(const wchar_t* name, DWORD size, HANDLE* handle);

// Little-endian stores at an offset: memcpy, the buffer need not be aligned.
inline void putU8(unsigned char* p, int offset, uint8_t v) { p[offset] = v; }
inline void putI32(unsigned char* p, int offset, int32_t v) { memcpy(p + offset, &v, 4); }
inline void putU32(unsigned char* p, int offset, uint32_t v) { memcpy(p + offset, &v, 4); }
inline void putF32(unsigned char* p, int offset, float v) { memcpy(p + offset, &v, 4); }
inline void putF64(unsigned char* p, int offset, double v) { memcpy(p + offset, &v, 8); }
inline void putText(unsigned char* p, int offset, const char* text) { memcpy(p + offset, text, strlen(text) + 1); }
inline int32_t getI32(const unsigned char* p, int offset) { int32_t v; memcpy(&v, p + offset, 4); return v; }

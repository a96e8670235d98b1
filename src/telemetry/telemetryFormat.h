// The telemetry formats --telemetry names, and the one port and address the
// program has always listened on. Each format but auto has its row in
// telemetry/telemetryFormats.cpp.
#pragma once

enum TelemetryFormat {
    TELEMETRY_OUTGAUGE,
    TELEMETRY_FORZA,
    TELEMETRY_CODEMASTERS,
    TELEMETRY_PCARS2,
    TELEMETRY_AC,
    TELEMETRY_IRACING,  // the games that share memory: no port
    TELEMETRY_ASSETTO,
    TELEMETRY_AMS2,
    TELEMETRY_RACEROOM,
    TELEMETRY_LMU,
    TELEMETRY_RFACTOR2,
    TELEMETRY_AUTO,  // every format of the table at once
};

// LFS's OutGauge on the loopback: where the program listens when started plainly.
#define OUTGAUGE_ADDRESS "127.0.0.1"
const unsigned short OUTGAUGE_PORT = 30000;

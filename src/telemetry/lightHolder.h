// Who holds the lights when several games send at once (auto, or OutGauge
// on its two ports): the game being driven, not whichever datagram came last.
//
// A source begins with its first sample, with its first after a second of
// silence, or with the first that says it is racing after samples that said
// it was not. The source that began most recently holds the lights from that
// sample on, and keeps them while it sends and races. When it has been quiet
// for a second or says it is not racing, they go at once to the racing
// source that began most recently, if there is one. A source that is not
// racing never takes them from one that is, and two sources that both keep
// sending never trade them: the holder changes only when a source begins or
// the holder ends.
//
// Pure: the caller passes each sample's arrival time.
#pragma once

#include "platform.h"

const DWORD SOURCE_QUIET_MS = 1000;  // this long without a sample and a source has ended
const int HOLDER_MOST_SOURCES = 16;

struct HeldSource {
    bool seen = false;
    bool racing = false;  // as its last sample said
    DWORD lastAt = 0;     // its last sample's arrival
    DWORD began = 0;      // the order of its last beginning: larger is more recent
};

struct LightHolder {
    HeldSource sources[HOLDER_MOST_SOURCES];
    int holder = -1;  // none until the first sample
    DWORD beginnings = 0;
};

// Takes a sample of source `index` that arrived at `now`; true when the
// source holds the lights after it, so that the sample lights the wheel.
bool takeSampleForLights(LightHolder& holder, int index, bool racing, DWORD now);

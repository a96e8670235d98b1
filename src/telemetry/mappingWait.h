// When to tell the user that a shared-memory game asked for is not there:
// once its mappings have been missing for 5 s, once a wait, and again after
// the game has come and gone. Pure: the caller passes the time.
#pragma once

#include "platform.h"

const DWORD MAPPING_WAIT_NOTE_MS = 5000;

struct MappingWait {
    bool waiting = false;
    DWORD since = 0;
    bool told = false;
};

// True once, when the note is due now.
bool mappingWaitNoteDue(MappingWait& wait, bool present, DWORD now);

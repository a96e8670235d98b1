// The stand-in's own: a note for standard error. It goes through the
// presenter, whose writer alone waits on a standard error that takes
// nothing, so that the thread with something to tell never does.
#pragma once

// One line, without its end.
void StandinNoteOnStandardError(const char* line);

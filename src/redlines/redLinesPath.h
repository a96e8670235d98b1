// Where the red-lines file is when --red-lines does not say: on Windows
// %APPDATA%\Tachglow\red-lines.txt, on Linux $XDG_STATE_HOME/tachglow/red-lines
// (~/.local/state/tachglow/red-lines when it is unset).
#pragma once

#include "redlines/redLinesFile.h"

// False when the environment gives no place (no APPDATA, no HOME) or too long a one.
bool defaultRedLinesPath(WCHAR (&path)[RED_LINES_PATH_SIZE]);

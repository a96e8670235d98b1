// The stand-in platform: the subset of USER32/GDI32, KERNEL32, DINPUT8 and
// WS2_32 that Tachglow calls, so that the program builds and runs on Linux
// and every call can be observed by the test world.
#pragma once

#include "win32-standin/basetypes.h"
#include "win32-standin/dinput8.h"
#include "win32-standin/environment.h"
#include "win32-standin/files.h"
#include "win32-standin/kernel32.h"
#include "win32-standin/standardError.h"
#include "win32-standin/user32.h"
#include "win32-standin/ws2_32.h"

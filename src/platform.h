// The one place that decides where the platform comes from: the real Windows
// headers when building for Windows, the stand-in layer for the Linux build.
#pragma once

#ifdef _WIN32
#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <winsock2.h>
#include <windows.h>
#include <dinput.h>
#else
#include <win32-standin/platform.h>
#endif

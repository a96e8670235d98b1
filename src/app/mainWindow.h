// The main window and its status box.
#pragma once

#include "platform.h"

#define MAIN_WINDOW_CLASS L"TACHGLOW"
#define MAIN_WINDOW_TITLE L"Tachglow"
const int MAIN_WINDOW_WIDTH = 600;
const int MAIN_WINDOW_HEIGHT = 272;

const int STATUS_BOX_ID = 0x7F88;
const int STATUS_BOX_WIDTH = 584;
const int STATUS_BOX_HEIGHT = 240;
const DWORD STATUS_BOX_STYLE = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL |
                               ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_MULTILINE;
// Any change to the flags above changes this value and stops the build, so the status box keeps
// the style it is created with.
static_assert(STATUS_BOX_STYLE == 0x503000C4, "status box style bits");

// WM_CLOSE destroys the window, and WM_DESTROY then posts the quit message.
LRESULT CALLBACK mainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

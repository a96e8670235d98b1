#include "telemetry/receiverMessages.h"

// With options every message carries the program's name and names the format.
void showOptionsError(const WCHAR* text)
{
    MessageBoxW(nullptr, text, L"Tachglow", MB_ICONERROR);
}

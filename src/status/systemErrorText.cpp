/*
 * Asks the system for an error's words and trims them, writing the number when there are none.
 */
#include "status/systemErrorText.h"

void describeSystemError(DWORD error, WCHAR (&text)[SYSTEM_ERROR_TEXT_SIZE])
{
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  SYSTEM_ERROR_TEXT_SIZE, nullptr);
    if (length == 0 || length >= (DWORD)SYSTEM_ERROR_TEXT_SIZE) {
        wsprintfW(text, L"error %lu", error);
        return;
    }
    // "Access is denied.\r\n" becomes "Access is denied".
    while (length && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ' ||
                      text[length - 1] == L'.'))
        --length;
    text[length] = 0;
}

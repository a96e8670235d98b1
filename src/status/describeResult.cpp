/*
 * Turns a result code into the labelled text the status line shows: a few known codes get a word,
 * and any other code is printed in hexadecimal into a local buffer.
 */
#include "status/describeResult.h"

static_assert(DIERR_NOTACQUIRED == (ResultCode)0x8007000C, "result codes");
static_assert(DIERR_INPUTLOST == (ResultCode)0x8007001E, "result codes");
static_assert(DIERR_ACQUIRED == (ResultCode)0x800700AA, "result codes");
static_assert(E_ACCESSDENIED == (ResultCode)0x80070005, "result codes");

ResultText describeResult(ResultCode code, const WCHAR* label)
{
    WCHAR digits[16];
    // Points at the local buffer, so only the default case has to fill it.
    const WCHAR* meaning = digits;
    switch (code) {
    case DI_OK:
        meaning = L"OK";
        break;
    case E_ACCESSDENIED:
        meaning = L"Access denied";
        break;
    case DIERR_NOTACQUIRED:
        meaning = L"Not acquired";
        break;
    case DIERR_INPUTLOST:
        meaning = L"Input lost";
        break;
    case DIERR_ACQUIRED:
        meaning = L"Aquired";
        break;
    default:
        wsprintfW(digits, L"%08lX", (DWORD)code);
        break;
    }

    ResultText text;
    wsprintfW(text.text, L"%s: %s", label, meaning);
    return text;
}

// A labelled text for a result code, as the status line shows it.
#pragma once

#include "app/resultCode.h"

// Large enough for the longest label of the status line with the longest code text.
struct ResultText {
    WCHAR text[64];
};

// "<label>: <code text>", where the code text is the name of a result the
// wheel commonly gives, or the code as eight uppercase hexadecimal digits.
ResultText describeResult(ResultCode code, const WCHAR* label);

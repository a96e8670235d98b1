// A result in the HRESULT convention: 0 success, negative failure, positive
// success with information. Its own header, so that the text helpers need
// nothing of the process.
#pragma once

#include "platform.h"

typedef HRESULT ResultCode;

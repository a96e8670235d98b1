// A float as printf's "%g" writes it (six significant digits, the shorter of
// the fixed and the exponent form, no trailing zeros), without the C runtime's
// printf: in the Windows builds that printf is most of the executable.
#pragma once

// Writes at most 13 characters and a null ("-1.17549e-38"); NaN is the
// caller's to write, since runtimes differ on its sign.
void formatFloatLikePercentG(float value, char* text);

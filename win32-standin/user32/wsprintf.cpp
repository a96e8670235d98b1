// wsprintfW as Windows formats: the conversions Win32 programs use, sizes of
// 32 bits whatever the modifier, and never more than 1024 characters.
#include "win32-standin/platform.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>

namespace {

// Output::put and the truncation test at the end of wsprintfW both measure against this. The
// caller's buffer must therefore have room for up to 1024 WCHARs.
const size_t outputLimit = 1024;  // characters, the terminating null included

// Appends to the caller's buffer and drops every character once 1023 are stored. length counts
// only stored characters, so wsprintfW can put the null at text[length].
struct Output {
    WCHAR* text;
    size_t length = 0;
    void put(WCHAR c)
    {
        // The +1 keeps one slot free for the final null. At length 1022 one more character goes
        // in; at 1023 it is dropped.
        if (length + 1 < outputLimit)
            text[length++] = c;
    }
};

// Flags, width and precision read from one % directive. A precision of -1 means none was given,
// and precision is applied only to strings.
struct Conversion {
    bool leftAlign = false;
    bool zeroPad = false;
    int width = 0;
    int precision = -1;
};

// Writes body[0..length) padded to the width. Zeros pad only right-aligned numbers, so '-'
// overrides '0'. Example: %05d of -42 has body "-42", length 3 and pad 2, and writes "-0042".
void putPadded(Output& out, const Conversion& conversion, const WCHAR* body, size_t length, bool numeric)
{
    size_t pad = conversion.width > (int)length ? conversion.width - length : 0;
    WCHAR filler = (conversion.zeroPad && numeric && !conversion.leftAlign) ? L'0' : L' ';
    size_t start = 0;
    // The sign goes out before the zeros, which gives -0042 rather than 00-42.
    if (filler == L'0' && length > 0 && body[0] == L'-') {
        out.put(L'-');
        start = 1;
    }
    if (!conversion.leftAlign) {
        for (size_t i = 0; i < pad; ++i)
            out.put(filler);
    }
    for (size_t i = start; i < length; ++i)
        out.put(body[i]);
    if (conversion.leftAlign) {
        for (size_t i = 0; i < pad; ++i)
            out.put(L' ');
    }
}

// Digits come out least significant first into reversed, then are copied back in order. For 0x1A
// in base 16 that is "a1", then "1a". The do-while gives "0" for zero. 32 bits need at most 10
// decimal or 8 hex digits.
size_t formatUnsigned(WCHAR* digits, uint32_t value, unsigned base, bool upper)
{
    const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    WCHAR reversed[16];
    size_t count = 0;
    do {
        reversed[count++] = (WCHAR)symbols[value % base];
        value /= base;
    } while (value);
    for (size_t i = 0; i < count; ++i)
        digits[i] = reversed[count - 1 - i];
    return count;
}

}  // namespace

int wsprintfW(LPWSTR output, LPCWSTR format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Output out{output};

    for (const WCHAR* f = format; *f; ++f) {
        if (*f != L'%') {
            out.put(*f);
            continue;
        }
        ++f;
        if (*f == L'%') {
            out.put(L'%');
            continue;
        }
        Conversion conversion;
        // Takes '-' and '0' in any order and any number. Any other character ends the flags and is
        // handled as the conversion letter.
        for (;; ++f) {
            if (*f == L'-')
                conversion.leftAlign = true;
            else if (*f == L'0')
                conversion.zeroPad = true;
            else
                break;
        }
        // The width comes only from digits in the format; '*' is not read here.
        while (*f >= L'0' && *f <= L'9')
            conversion.width = conversion.width * 10 + (*f++ - L'0');
        if (*f == L'.') {
            // A '.' with no digits gives precision 0, so %.s writes none of the string.
            conversion.precision = 0;
            ++f;
            while (*f >= L'0' && *f <= L'9')
                conversion.precision = conversion.precision * 10 + (*f++ - L'0');
        }
        // Any run of l and h is skipped, so every integer is read as 32 bits.
        while (*f == L'l' || *f == L'h')
            ++f;

        // Room for a sign and the ten decimal digits of a 32-bit value.
        WCHAR digits[24];
        switch (*f) {
        case L's': {
            const WCHAR* text = va_arg(arguments, const WCHAR*);
            if (!text)
                text = L"(null)";
            size_t length = wcslen(text);
            if (conversion.precision >= 0 && (size_t)conversion.precision < length)
                length = conversion.precision;
            putPadded(out, conversion, text, length, false);
            break;
        }
        // Each byte is widened by zero extension, so bytes 0x80–0xFF become U+0080–U+00FF, with no
        // code page.
        case L'S': {
            const char* text = va_arg(arguments, const char*);
            if (!text)
                text = "(null)";
            size_t length = strlen(text);
            if (conversion.precision >= 0 && (size_t)conversion.precision < length)
                length = conversion.precision;
            WCHAR widened[outputLimit];
            // The output holds at most 1023 characters anyway, so clipping here loses nothing and
            // keeps widened in bounds.
            if (length >= outputLimit)
                length = outputLimit - 1;
            for (size_t i = 0; i < length; ++i)
                widened[i] = (WCHAR)(unsigned char)text[i];
            putPadded(out, conversion, widened, length, false);
            break;
        }
        case L'c': {
            // A character passed through ... arrives promoted to int.
            WCHAR c = (WCHAR)va_arg(arguments, int);
            putPadded(out, conversion, &c, 1, false);
            break;
        }
        case L'd':
        case L'i': {
            int32_t value = va_arg(arguments, int32_t);
            size_t length = 0;
            uint32_t magnitude = (uint32_t)value;
            if (value < 0) {
                digits[length++] = L'-';
                // Negating in unsigned keeps INT32_MIN right: 0u - 0x80000000 is 0x80000000,
                // printed as 2147483648.
                magnitude = 0u - magnitude;
            }
            length += formatUnsigned(digits + length, magnitude, 10, false);
            putPadded(out, conversion, digits, length, true);
            break;
        }
        case L'u':
        case L'x':
        case L'X': {
            uint32_t value = va_arg(arguments, uint32_t);
            unsigned base = *f == L'u' ? 10 : 16;
            size_t length = formatUnsigned(digits, value, base, *f == L'X');
            putPadded(out, conversion, digits, length, true);
            break;
        }
        default:
            // Windows writes an unknown conversion's letter as it stands.
            if (!*f) {
                // A format ending after '%' or its flags leaves f on the null. Stepping back lets
                // the loop's ++f land on that null and stop.
                --f;
                break;
            }
            out.put(*f);
            break;
        }
    }
    va_end(arguments);
    output[out.length] = L'\0';
    // A text that fills all 1023 characters is taken as cut, and then the
    // answer is 1024, one more than was written (Wine answers so too).
    return out.length + 1 >= outputLimit ? (int)outputLimit : (int)out.length;
}

/*
 * Converts between wide strings and UTF-8 one character at a time, each direction in a single pass
 * that stops at the terminating null.
 */
#include "core/utf8Text.h"

namespace standin {

std::string utf8FromWide(const wchar_t* text)
{
    std::string out;
    for (; *text; ++text) {
        unsigned long c = (unsigned long)*text;
        if (c > 0x10FFFF)
            c = 0xFFFD;
        // For example, U+00E9 takes the two-byte branch and gives 0xC3 (0xC0 | 0x3) then 0xA9
        // (0x80 | 0x29).
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring wideFromUtf8(const char* text)
{
    std::wstring out;
    const unsigned char* p = (const unsigned char*)text;
    while (*p) {
        // The lead byte sets how many continuation bytes follow, and its remaining bits start the
        // value; a byte from 0x80 to 0xBF has no lead, so it counts as bad on its own.
        int extra = *p >= 0xF0 && *p < 0xF8 ? 3 : *p >= 0xE0 ? 2 : *p >= 0xC0 ? 1 : 0;
        unsigned long c = extra == 3 ? *p & 0x07 : extra == 2 ? *p & 0x0F : extra == 1 ? *p & 0x1F : *p;
        bool bad = *p >= 0x80 && extra == 0;
        ++p;
        // Each continuation byte adds six bits: for C3 A9, c starts at 0x03 and becomes 0x03 << 6
        // | 0x29 = 0xE9.
        for (int i = 0; i < extra && !bad; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                bad = true;
            else
                c = (c << 6) | (*p & 0x3F);
        }
        out += bad ? (wchar_t)0xFFFD : (wchar_t)c;
    }
    return out;
}

}  // namespace standin

// Wide text to the UTF-8 of Linux paths and environment values, and back.
#pragma once

#include <string>

namespace standin {

std::string utf8FromWide(const wchar_t* text);
// Bytes that are not UTF-8 become U+FFFD, as Windows shows a name it cannot read.
std::wstring wideFromUtf8(const char* text);

}  // namespace standin

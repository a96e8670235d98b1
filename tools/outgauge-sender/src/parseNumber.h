// Reading numbers typed by a user or written in a trace, the same way everywhere:
// the whole text must be the number, in the C locale's notation, and finite.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

std::optional<double> parseNumber(std::string_view text);
std::optional<std::uint64_t> parseWholeNumber(std::string_view text);

// Leading and trailing blanks (spaces, tabs, carriage returns) removed.
std::string_view trimBlanks(std::string_view text);

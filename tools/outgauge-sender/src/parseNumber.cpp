/*
 * Turns text into numbers only when std::from_chars consumes every character: parseNumber gives a
 * finite double, parseWholeNumber an unsigned 64-bit value, and neither trims blanks itself, so
 * callers use trimBlanks first.
 */
#include "parseNumber.h"

#include <charconv>
#include <cmath>

std::string_view trimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<double> parseNumber(std::string_view text) {
    // from_chars does not take a leading '+', but people write one.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // ptr != end rejects trailing text such as "3.5x"; isfinite rejects "inf" and "nan", which
    // from_chars would otherwise accept.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parseWholeNumber(std::string_view text) {
    if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Negative text fails because from_chars takes no '-' for an unsigned type, and a value above
    // 2^64-1 fails as out of range.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

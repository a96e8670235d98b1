/*
 * Holds a list of time and engine-speed points and answers a speed for any moment by linear
 * interpolation, wrapping the time first when looping. readCsvTrace builds that list from text,
 * checks each line and stops at the first bad one with a file:line message; loadCsvTrace opens the
 * file for it. The interpolation relies on strictly increasing times, which the reader enforces.
 */
#include "csvTrace.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "parseNumber.h"

CsvTrace::CsvTrace(std::vector<TracePoint> points, bool loop, float throttle)
    : points_(std::move(points)), loop_(loop), throttle_(throttle) {}

// Outside the points' span the nearer end's speed holds. Inside it, upper_bound gives the first
// point later than the time, so the one before is not later and the gap between them is above 0.
// Points (0 s, 1000) and (2 s, 3000) at 0.5 s: fraction 0.25, so 1500 rpm.
float CsvTrace::rpmAt(double seconds) const {
    if (points_.empty()) return 0.0f;
    if (seconds <= points_.front().seconds) return points_.front().rpm;
    if (seconds >= points_.back().seconds) return points_.back().rpm;
    const auto next = std::upper_bound(points_.begin(), points_.end(), seconds,
                                       [](double t, const TracePoint& p) { return t < p.seconds; });
    const auto prev = next - 1;
    const double fraction = (seconds - prev->seconds) / (next->seconds - prev->seconds);
    return static_cast<float>(prev->rpm + (next->rpm - prev->rpm) * fraction);
}

EngineSample CsvTrace::at(double seconds) const {
    double t = seconds;
    // A loop runs from time 0 to the last point, then the trace plays again.
    const double length = points_.empty() ? 0.0 : points_.back().seconds;
    // A trace 4 s long asked for 9 s plays 1 s; exactly 4 s wraps to 0 and gives the first point's
    // speed. A single point at 0 s has length 0 and is never wrapped.
    if (loop_ && length > 0.0) t = std::fmod(seconds, length);
    EngineSample s;
    s.rpm = rpmAt(t);
    s.throttle = throttle_;
    return s;
}

std::optional<double> CsvTrace::endSeconds() const {
    // No end when looping or when there are no points; otherwise the run stops at the last point's
    // time.
    if (loop_ || points_.empty()) return std::nullopt;
    return points_.back().seconds;
}

namespace {

std::string describe(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

std::string where(const std::string& fileName, int line) {
    return fileName + ":" + std::to_string(line) + ": ";
}

}  // namespace

CsvLoad readCsvTrace(std::istream& in, const std::string& fileName) {
    CsvLoad result;
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        // Every line read is counted, blank or header, so messages name the line as an editor
        // numbers it.
        ++line;
        std::string_view text = raw;
        // Spreadsheets like to start their exports with a byte-order mark.
        if (line == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        text = trimBlanks(text);
        if (text.empty()) continue;

        const std::size_t comma = text.find(',');
        // Without a comma the whole line is read as the time and rpm stays empty, so the line is
        // refused below; a second comma also leaves rpm empty.
        const std::optional<double> seconds = parseNumber(trimBlanks(text.substr(0, comma)));
        std::optional<double> rpm;
        if (comma != std::string_view::npos && text.find(',', comma + 1) == std::string_view::npos) {
            rpm = parseNumber(trimBlanks(text.substr(comma + 1)));
        }
        if (!seconds || !rpm) {
            // A header such as "time,rpm"; a first line that starts with a number is data.
            if (line == 1 && !seconds) continue;
            result.error = where(fileName, line) +
                           "expected a time in seconds and an engine speed in rpm, "
                           "two numbers separated by a comma, got '" + std::string(text) + "'";
            return result;
        }
        if (*seconds < 0.0) {
            result.error = where(fileName, line) + "expected a time of 0 seconds or later, got " +
                           describe(*seconds);
            return result;
        }
        if (!result.points.empty() && *seconds <= result.points.back().seconds) {
            result.error = where(fileName, line) + "expected a time later than " +
                           describe(result.points.back().seconds) + " s on the line before, got " +
                           describe(*seconds);
            return result;
        }
        if (*rpm < 0.0 || *rpm > maxEngineRpm) {
            result.error = where(fileName, line) + "expected an engine speed from 0 to " +
                           describe(maxEngineRpm) + " rpm, got " +
                           describe(*rpm);
            return result;
        }
        result.points.push_back({*seconds, static_cast<float>(*rpm)});
    }
    // Reaching the end of input sets only eof and fail; bad marks a read that broke off.
    if (in.bad()) {
        result.error = fileName + ": reading failed after line " + std::to_string(line);
        return result;
    }
    // A file of only blank lines or only a header ends here too.
    if (result.points.empty()) {
        result.error = fileName + ": expected lines of time,rpm but found none";
    }
    return result;
}

CsvLoad loadCsvTrace(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        CsvLoad result;
        result.error = path + ": cannot open the file";
        return result;
    }
    return readCsvTrace(in, path);
}

/*
 * Exercises the CSV trace loader and the trace it builds. Loading, from a named file or from a
 * stream given a display name, either fills points or sets an error that starts with the name, the
 * 1-based line number and what was expected. Headers, padding, blank lines, CRLF endings and a
 * UTF-8 byte-order mark are accepted. A built trace interpolates engine speed linearly between
 * points and holds the end values, or wraps back to the start when looping.
 */
#include "csvTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// A trace file of its own per test, removed afterwards.
class TraceFile {
public:
    // mkstemp creates the file and rewrites the XXXXXX in place with a unique suffix. The
    // descriptor is closed at once because the content is written again by path, in binary mode so
    // newlines reach the reader untranslated.
    explicit TraceFile(const std::string& content) {
        char name[] = "/tmp/outgauge-sender-trace-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        close(fd);
        path_ = name;
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TraceFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Reads from memory under the fixed name trace.csv, so expected messages can start with that
// prefix without touching the disk.
CsvLoad read(const std::string& content) {
    std::istringstream in(content);
    return readCsvTrace(in, "trace.csv");
}

}  // namespace

TEST(CsvTrace, BadLineIsReportedWithFileAndLineNumber) {
    const TraceFile file("time,rpm\n0,1000\n0.5,2000\n1.0;3000\n2,4000\n");
    const CsvLoad load = loadCsvTrace(file.path());
    EXPECT_EQ(load.error.rfind(file.path() + ":4: expected", 0), 0u) << load.error;
    EXPECT_NE(load.error.find("'1.0;3000'"), std::string::npos) << load.error;
}

TEST(CsvTrace, EachKindOfBadLineNamesItsLineAndWhatWasExpected) {
    const struct {
        const char* content;
        const char* message;
    } cases[] = {
        {"0,1000\n1,abc\n", "trace.csv:2: expected a time in seconds and an engine speed in rpm"},
        {"0,1000\n\n1\n", "trace.csv:3: expected a time in seconds and an engine speed in rpm"},
        {"0,1000\n1,2000,3\n", "trace.csv:2: expected a time in seconds and an engine speed in rpm"},
        {"time,rpm\nseconds,rpm\n", "trace.csv:2: expected a time in seconds"},  // one header only
        {"0,1000\n1,2000\n1,3000\n", "trace.csv:3: expected a time later than 1 s"},
        {"0,1000\n2,2000\n1,3000\n", "trace.csv:3: expected a time later than 2 s"},
        {"-1,1000\n", "trace.csv:1: expected a time of 0 seconds or later"},
        {"0,-5\n", "trace.csv:1: expected an engine speed from 0 to 100000 rpm"},
        {"0,nan\n1,1000\n", "trace.csv:1"},
        {"time,rpm\n\n", "trace.csv: expected lines of time,rpm but found none"},
    };
    for (const auto& c : cases) {
        const CsvLoad load = read(c.content);
        EXPECT_EQ(load.error.rfind(c.message, 0), 0u)
            << "content: " << c.content << "\nmessage: " << load.error;
    }
}

TEST(CsvTrace, MissingFileIsNamed) {
    const CsvLoad load = loadCsvTrace("/nonexistent/trace.csv");
    EXPECT_EQ(load.error, "/nonexistent/trace.csv: cannot open the file");
}

TEST(CsvTrace, AcceptsHeaderBlanksWindowsLineEndsAndByteOrderMark) {
    const CsvLoad load = read("\xEF\xBB\xBFtime , rpm\r\n 0 , 1000 \r\n\r\n+1.5,2000\r\n");
    ASSERT_EQ(load.error, "");
    ASSERT_EQ(load.points.size(), 2u);
    EXPECT_EQ(load.points[1].seconds, 1.5);
    EXPECT_EQ(load.points[1].rpm, 2000.0f);
}

TEST(CsvTrace, InterpolatesLinearlyAndHoldsTheEnds) {
    // false turns looping off. 1.25 s is a quarter of the way along 1000→3000, giving 1500. 4.5 s
    // is halfway down 3000→1000, giving 2000. Times of 0 s and 9 s fall outside the points and
    // hold 1000.
    const CsvTrace trace({{1.0, 1000.0f}, {2.0, 3000.0f}, {4.0, 3000.0f}, {5.0, 1000.0f}}, false);
    const struct {
        double t;
        float rpm;
    } cases[] = {{0.0, 1000.0f}, {1.0, 1000.0f}, {1.25, 1500.0f}, {2.0, 3000.0f},
                 {3.0, 3000.0f}, {4.5, 2000.0f}, {5.0, 1000.0f}, {9.0, 1000.0f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(trace.at(c.t).rpm, c.rpm) << "at " << c.t << " s";
    }
    EXPECT_EQ(trace.endSeconds(), 5.0);
}

TEST(CsvTrace, LoopStartsAgainAfterTheLastPoint) {
    // Time wraps at the last point's 2 s. At 2.0 s the trace reads as at 0 s, giving 1000 rpm. At
    // 5.5 s it reads as at 1.5 s, three quarters of the way along 1000→5000, giving 4000. A
    // looping trace has no end time.
    const CsvTrace trace({{0.0, 1000.0f}, {2.0, 5000.0f}}, true, 0.9f);
    EXPECT_FLOAT_EQ(trace.at(1.0).rpm, 3000.0f);
    EXPECT_EQ(trace.at(1.0).throttle, 0.9f);  // the one throttle given for the trace
    EXPECT_FLOAT_EQ(trace.at(2.0).rpm, 1000.0f);
    EXPECT_FLOAT_EQ(trace.at(5.5).rpm, 4000.0f);
    EXPECT_FALSE(trace.endSeconds().has_value());
}

// An engine-speed trace from a CSV file: lines of "time,rpm", time in seconds from
// the start and strictly increasing. A first line that is not two numbers is taken
// as a header; blank lines are skipped. Between points the speed is interpolated
// linearly; before the first point it holds the first value. The trace ends at its
// last point, or starts again from its beginning when looping.
#pragma once

#include "speedSource.h"

#include <istream>
#include <optional>
#include <string>
#include <vector>

struct TracePoint {
    double seconds = 0.0;
    float rpm = 0.0f;
};

class CsvTrace : public SpeedSource {
public:
    CsvTrace(std::vector<TracePoint> points, bool loop, float throttle = 0.0f);

    // The gear reads neutral and the road speed 0: a trace carries only the engine speed.
    // The throttle is the one given for the whole trace.
    EngineSample at(double seconds) const override;
    std::optional<double> endSeconds() const override;

private:
    float rpmAt(double seconds) const;

    std::vector<TracePoint> points_;
    bool loop_;
    float throttle_;
};

struct CsvLoad {
    std::vector<TracePoint> points;
    std::string error;  // empty when the trace was read; otherwise "file:line: what was expected"
};

CsvLoad readCsvTrace(std::istream& in, const std::string& fileName);
CsvLoad loadCsvTrace(const std::string& path);

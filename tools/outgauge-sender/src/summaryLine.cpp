/*
 * Builds the end-of-run line from the session result, the destination from the options and the
 * datagram settings: a count, one clause for the format, then the rpm range actually sent.
 */
#include "summaryLine.h"

#include <sstream>

namespace {

// The stream's default formatting prints 7500 as "7500" instead of to_string's six fixed decimals.
std::string rpmText(float rpm) {
    std::ostringstream out;
    out << rpm;
    return out.str();
}

}  // namespace

std::string summaryLine(const SessionResult& r, const Options& o, const DatagramSettings& d) {
    std::string line = "sent " + std::to_string(r.sent) + (r.sent == 1 ? " datagram" : " datagrams") +
                       " to " + o.host + ":" + std::to_string(o.port);
    if (d.format == TelemetryFormat::forza) {
        line += ", Forza " + std::to_string(d.forzaSize) + " bytes, race " + (d.raceOn ? "on" : "off") +
                ", max rpm " + rpmText(d.topRpm.value_or(0.0f));
    } else if (d.format == TelemetryFormat::codemastersF1) {
        line += ", F1 " + std::to_string(d.f1Year) + " format, max rpm " + rpmText(d.topRpm.value_or(0.0f));
    } else if (d.format == TelemetryFormat::extradata) {
        // Matches extradataDatagram, which sends 0 as max rpm when race is off.
        line += ", extradata, max rpm " + rpmText(d.raceOn ? d.topRpm.value_or(0.0f) : 0.0f);
    } else if (d.format == TelemetryFormat::ac) {
        line += ", Assetto Corsa updates, car " + d.car;
    } else if (d.format == TelemetryFormat::pcars2) {
        line += ", pcars2, max rpm " + rpmText(d.topRpm.value_or(0.0f));
    } else {
        line += ", OutGauge car " + d.car;
    }
    // The rpm fields are only set once a datagram went out, so an empty run prints no range, and a
    // constant speed prints one value.
    if (r.sent > 0) {
        line += ", rpm " + rpmText(r.lowestRpm);
        if (r.highestRpm != r.lowestRpm) line += " to " + rpmText(r.highestRpm);
    }
    // runSession counts the shift light for every format, but only OutGauge carries it in this
    // bit, so only OutGauge reports it.
    if (d.format == TelemetryFormat::outgauge) {
        line += ", shift light in " + std::to_string(r.shiftLightOn);
    }
    return line;
}

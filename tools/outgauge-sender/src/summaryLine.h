// The one line printed at the end of a run: how many datagrams went where, in which
// format, and the engine speeds they carried.
#pragma once

#include <string>

#include "options.h"
#include "sendSession.h"

std::string summaryLine(const SessionResult& result, const Options& options,
                        const DatagramSettings& datagram);

#include "revlight/statusLine.h"

#include <cstdio>

SpeedText formatSpeed(float rpm)
{
    SpeedText speed;
    snprintf(speed.text, sizeof(speed.text), "%g", (double)rpm);
    return speed;
}

StatusLine formatStatusLine(const ResultText& poll, const ResultText& acquire, const ResultText& send,
                            LONG xAxis, DWORD acquireCount, const SpeedText& speed)
{
    StatusLine line;
    wsprintfW(line.text, L"%s %s %s X-axis: %d Acqs: %d RPM: %S", poll.text, acquire.text, send.text,
              (int)xAxis, (int)acquireCount, speed.text);
    return line;
}

#include "revlight/statusLine.h"

#include "revlight/floatText.h"

#include <cstring>

SpeedText formatSpeed(float rpm)
{
    SpeedText speed;
    // C runtimes differ on a NaN's sign ("-nan" or "nan"); the line says
    // the same in every build. The wheel still gets the NaN as it came.
    if (rpm != rpm) {
        strcpy(speed.text, "nan");
        return speed;
    }
    formatFloatLikePercentG(rpm, speed.text);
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

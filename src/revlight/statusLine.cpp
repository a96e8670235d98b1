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

static int wholeRpm(float rpm)
{
    return (int)(rpm + 0.5f);
}

// A name of printable characters is shown as it is; anything else (a mod's
// binary id, say) as its bytes in hexadecimal.
static void formatCarName(const unsigned char (&car)[4], WCHAR (&name)[12])
{
    name[0] = 0;
    int length = 0;
    while (length < 4 && car[length])
        ++length;
    if (length == 0)
        return;
    bool printable = true;
    for (int i = 0; i < length; ++i)
        printable = printable && car[i] > 0x20 && car[i] < 0x7F;
    if (printable) {
        for (int i = 0; i < length; ++i)
            name[i] = (WCHAR)car[i];
        name[length] = 0;
    } else {
        wsprintfW(name, L"%02X%02X%02X%02X", car[0], car[1], car[2], car[3]);
    }
}

RangeText formatRange(const RevLightPlan& plan)
{
    RangeText range;
    WCHAR name[12];
    formatCarName(plan.car, name);
    WCHAR car[16] = L"";
    if (name[0])
        wsprintfW(car, L" (%s)", name);
    wsprintfW(range.text, L" Range: %d-%d%s%s", wholeRpm(plan.firstLightRpm), wholeRpm(plan.redLineRpm), car,
              plan.lightsOut ? L" Off" : L"");
    return range;
}

StatusLine formatStatusLine(const ResultText& poll, const ResultText& acquire, const ResultText& send,
                            LONG xAxis, DWORD acquireCount, const SpeedText& speed, const RangeText& range)
{
    StatusLine line;
    wsprintfW(line.text, L"%s %s %s X-axis: %d Acqs: %d RPM: %S%s", poll.text, acquire.text, send.text,
              (int)xAxis, (int)acquireCount, speed.text, range.text);
    return line;
}

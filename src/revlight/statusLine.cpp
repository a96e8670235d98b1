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

const int SHOWN_NAME_LENGTH = 32;  // Assetto Corsa's longest car names

// A name of printable characters is shown as it is (its first 32); anything
// else (a mod's binary id, say) as its first four bytes in hexadecimal.
static void formatCarName(const unsigned char (&car)[CAR_NAME_SIZE], WCHAR (&name)[SHOWN_NAME_LENGTH + 1])
{
    name[0] = 0;
    int length = 0;
    while (length < SHOWN_NAME_LENGTH && car[length])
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

// The car's name when the game gives one, else the game's.
RangeText formatRange(const RevLightPlan& plan)
{
    RangeText range;
    WCHAR name[SHOWN_NAME_LENGTH + 1];
    formatCarName(plan.car, name);
    if (!name[0] && plan.game[0])
        wsprintfW(name, L"%S", plan.game);
    WCHAR car[SHOWN_NAME_LENGTH + 4] = L"";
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

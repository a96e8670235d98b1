#include "status/statusLine.h"

#include "status/floatText.h"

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

// Names longer than this are cut, marked with "...", so the line keeps its end.
const int SHOWN_CAR_NAME = 32;

// A name of printable characters is shown as it is, blanks inside it too
// (Automobilista 2's and iRacing's names are words: "Formula Renault 3.5");
// anything else (a mod's binary id, say) as its first four bytes in hexadecimal.
static void formatCarName(const unsigned char (&car)[CAR_NAME_SIZE], WCHAR (&name)[SHOWN_CAR_NAME + 4])
{
    name[0] = 0;
    int length = 0;
    while (length < CAR_NAME_SIZE && car[length])
        ++length;
    while (length > 0 && car[length - 1] == ' ')
        --length;
    if (length == 0)
        return;
    bool printable = car[0] != ' ';
    for (int i = 0; i < length; ++i)
        printable = printable && car[i] >= 0x20 && car[i] < 0x7F;
    if (!printable) {
        wsprintfW(name, L"%02X%02X%02X%02X", car[0], car[1], car[2], car[3]);
        return;
    }
    int shown = length < SHOWN_CAR_NAME ? length : SHOWN_CAR_NAME;
    for (int i = 0; i < shown; ++i)
        name[i] = (WCHAR)car[i];
    name[shown] = 0;
    if (shown < length)
        wsprintfW(name + shown, L"...");
}

static const WCHAR* rangeSourceText(RangeSource source)
{
    switch (source) {
    case RANGE_FROM_GAME:
        return L"from the game";
    case RANGE_FROM_SHIFT_LIGHT:
        return L"shift light";
    case RANGE_LEARNED:
        return L"learned";
    case RANGE_SET_BY_HAND:
        return L"set by hand";
    case RANGE_FROM_OPTIONS:
        break;
    }
    return L"";
}

RangeText formatRange(const RevLightPlan& plan)
{
    RangeText range;
    WCHAR name[SHOWN_CAR_NAME + 4];
    formatCarName(plan.car, name);
    // A game that names no car (F1, say) is named itself.
    if (!name[0] && plan.game[0])
        wsprintfW(name, L"%S", plan.game);
    const WCHAR* source = rangeSourceText(plan.rangeSource);
    WCHAR car[64] = L"";
    if (name[0] && source[0])
        wsprintfW(car, L" (%s, %s)", name, source);
    else if (name[0] || source[0])
        wsprintfW(car, L" (%s%s)", name, source);
    wsprintfW(range.text, L" Range: %d-%d%s%s", wholeRpm(plan.firstLightRpm), wholeRpm(plan.redLineRpm), car,
              plan.lightsOut ? L" Off" : L"");
    return range;
}

StatusLine formatStatusLine(const ResultText& poll, const ResultText& acquire, const ResultText& send,
                            LONG xAxis, DWORD acquireCount, const SpeedText& speed, const RangeText& range,
                            const WCHAR* notice)
{
    StatusLine line;
    wsprintfW(line.text, L"%s %s %s X-axis: %d Acqs: %d RPM: %S%s%s%s", poll.text, acquire.text, send.text,
              (int)xAxis, (int)acquireCount, speed.text, range.text, notice ? L"  " : L"", notice ? notice : L"");
    return line;
}

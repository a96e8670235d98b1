#include "telemetry/lightHolder.h"

// Signed, so that a time stamped just after `now` was read is "just now", not long ago.
static DWORD elapsed(DWORD since, DWORD now)
{
    LONG passed = (LONG)(now - since);
    return passed < 0 ? 0 : (DWORD)passed;
}

static bool isQuiet(const HeldSource& source, DWORD now)
{
    return !source.seen || elapsed(source.lastAt, now) >= SOURCE_QUIET_MS;
}

static bool isRacingNow(const HeldSource& source, DWORD now)
{
    return source.racing && !isQuiet(source, now);
}

// The racing source that began most recently, leaving out `except`; -1 for none.
static int newestRacing(const LightHolder& holder, int except, DWORD now)
{
    int best = -1;
    for (int i = 0; i < HOLDER_MOST_SOURCES; ++i) {
        const HeldSource& source = holder.sources[i];
        if (i == except || !isRacingNow(source, now))
            continue;
        if (best < 0 || source.began > holder.sources[best].began)
            best = i;
    }
    return best;
}

bool takeSampleForLights(LightHolder& holder, int index, bool racing, DWORD now)
{
    if (index < 0 || index >= HOLDER_MOST_SOURCES)
        return false;
    HeldSource& source = holder.sources[index];
    bool begins = isQuiet(source, now) || (racing && !source.racing);
    source.seen = true;
    source.lastAt = now;
    source.racing = racing;
    if (begins)
        source.began = ++holder.beginnings;

    if (holder.holder < 0) {
        holder.holder = index;
    } else if (holder.holder == index) {
        // The holder in its menus hands the lights to a game being raced.
        if (!racing) {
            int other = newestRacing(holder, index, now);
            if (other >= 0)
                holder.holder = other;
        }
    } else {
        bool holderRacing = isRacingNow(holder.sources[holder.holder], now);
        if (begins && (racing || !holderRacing)) {
            holder.holder = index;
        } else if (!holderRacing) {
            // The holder went quiet or into its menus: the newest racing source takes over.
            int other = newestRacing(holder, -1, now);
            if (other >= 0)
                holder.holder = other;
        }
    }
    return holder.holder == index;
}

/*
 * Sends one line, with a newline added, to the presenter if one is set, or else to standard error,
 * always without the lock held.
 */
#include "core/platformState.h"

#include <cstdio>
#include <string>

using namespace standin;

void StandinNoteOnStandardError(const char* line)
{
    PlatformState& p = platform();
    std::unique_lock<std::mutex> held(p.lock);
    Presenter* presenter = p.presenter;
    held.unlock();
    std::string text = std::string(line) + "\n";
    if (presenter)
        presenter->note(text);
    else
        fputs(text.c_str(), stderr);
}

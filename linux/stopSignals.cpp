/*
 * Turns the first stop signal into a WM_CLOSE posted to the main window and records which signal
 * it was; once closing is set, by that or by shutdownStarted, later signals report handled and
 * change nothing.
 */
#include "linux/stopSignals.h"

#include "user32/programMainWindow.h"

#include <signal.h>

#include <atomic>

namespace linuxprogram {

const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, 0};

namespace {
std::atomic<bool> closing{false};
std::atomic<int> closedBy{0};
}  // namespace

bool handleStopSignal(int signal)
{
    if (closing)
        return true;
    HWND window = standin::programMainWindow();
    if (!window || !PostMessageW(window, WM_CLOSE, 0, 0))
        return false;
    closedBy = signal;
    closing = true;
    return true;
}

void shutdownStarted()
{
    closing = true;
}

int exitCodeAfterStop(int programExitCode)
{
    int signal = closedBy;
    // SIGINT, SIGTERM, or no signal at all (0), keep the program's own exit code.
    if (signal == SIGHUP || signal == SIGQUIT)
        return 128 + signal;
    return programExitCode;
}

}  // namespace linuxprogram

#include "linux/stopSignals.h"

#include "linux/consolePresenter.h"

#include <atomic>

namespace standin {

namespace {
std::atomic<bool> closing{false};
}  // namespace

bool handleStopSignal()
{
    if (closing)
        return true;
    HWND window = programMainWindow();
    if (!window || !PostMessageW(window, WM_CLOSE, 0, 0))
        return false;
    closing = true;
    return true;
}

void shutdownStarted()
{
    closing = true;
}

}  // namespace standin

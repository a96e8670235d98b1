// The Linux program's entry: what the Windows runtime does around WinMain.
// The controllers are the machine's own HID devices; SIGINT and SIGTERM
// close the window as the close button does, so that the program shuts down
// its own way.
#include "linux/consolePresenter.h"
#include "linux/stopSignals.h"
#include "linux/linuxHidControllers.h"
#include "win32-standin/platform.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <thread>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

namespace {

void closeOnStopSignals(sigset_t stops)
{
    int taken = 0;
    while (sigwait(&stops, &taken) == 0) {
        if (!standin::handleStopSignal())
            _exit(128 + taken);  // nothing to close yet: end as the signal would
    }
}

}  // namespace

int main()
{
    setlocale(LC_ALL, "");
    // Blocked in every thread, the program's included, and taken by one of our own.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread(closeOnStopSignals, stops).detach();

    standin::useConsolePresenter();
    static standin::LinuxHidControllers controllers("/", stderr);
    standin::setControllerBackend(&controllers);

    int exitCode = WinMain(GetModuleHandleW(nullptr), nullptr, (LPSTR) "", SW_SHOWDEFAULT);

    // Returning from WinMain ends a Windows process and its workers; here
    // they end at their next blocking call, and the wheel's lights go out.
    standin::shutdownStarted();
    standin::endProcessAndReset();
    standin::ConsolePresenter::standard().finishLine();
    fflush(stdout);
    _exit(exitCode);
}

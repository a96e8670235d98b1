// The Linux program exactly as linux/main.cpp runs it, with its wheel backend
// looking in a fake sysfs and device tree instead of the machine's own, so
// that the benchmark can measure it against the floor on the same files.
//
//     tachglow-on-tree <root of the tree>
#include "linux/consolePresenter.h"
#include "linux/linuxHidControllers.h"
#include "linux/stopSignals.h"
#include "win32-standin/platform.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <thread>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    setlocale(LC_ALL, "");
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread([stops] {
        int taken = 0;
        while (sigwait(&stops, &taken) == 0) {
            if (!standin::handleStopSignal())
                _exit(128 + taken);
        }
    }).detach();

    standin::useConsolePresenter();
    static standin::LinuxHidControllers controllers(argv[1], stderr);
    standin::setControllerBackend(&controllers);
    int exitCode = WinMain(GetModuleHandleW(nullptr), nullptr, (LPSTR) "", SW_SHOWDEFAULT);
    standin::shutdownStarted();
    standin::endProcessAndReset();
    standin::ConsolePresenter::standard().finishLine();
    fflush(stdout);
    _exit(exitCode);
}

#include "linux/linuxProgram.h"

#include "linux/consolePresenter.h"
#include "linux/linuxHidControllers.h"
#include "linux/programOptions.h"
#include "linux/stopSignals.h"
#include "tachglowVersion.h"
#include "kernel32/fileMappingRoot.h"
#include "win32-standin/platform.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <thread>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

namespace linuxprogram {

namespace {

void closeOnStopSignals(sigset_t stops)
{
    int taken = 0;
    while (sigwait(&stops, &taken) == 0) {
        if (!handleStopSignal(taken))
            _exit(128 + taken);  // nothing to close yet: end as the signal would
    }
}

// Returns -1 to run the program, or the exit code.
int checkOptions(const std::vector<std::string>& arguments)
{
    Options options;
    OptionsProblem problem;
    switch (passProgramOptions(arguments, options, problem)) {
    case OPTIONS_RUN:
        return -1;
    case OPTIONS_HELP:
        printf("%ls", OPTIONS_HELP_TEXT);
        return 0;
    case OPTIONS_VERSION:
        printf("Tachglow %s\n", TACHGLOW_VERSION);
        return 0;
    case OPTIONS_BAD:
        break;
    }
    fprintf(stderr, "tachglow: %s\n%ls\n", printableText(problem.text).c_str(), OPTIONS_USAGE);
    return 2;
}

}  // namespace

void runLinuxProgram(const std::string& root, const std::vector<std::string>& arguments)
{
    setlocale(LC_ALL, "");
    int optionsResult = checkOptions(arguments);
    if (optionsResult != -1) {
        fflush(stdout);
        _exit(optionsResult);
    }

    // A standard output whose reader has gone (`tachglow | head`) must not end the
    // program with its lights on: its writes then fail, and the status is dropped.
    signal(SIGPIPE, SIG_IGN);

    // Blocked in every thread, the program's included, and taken by one of our own.
    sigset_t stops;
    sigemptyset(&stops);
    for (const int* stop = STOP_SIGNALS; *stop; ++stop)
        sigaddset(&stops, *stop);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread(closeOnStopSignals, stops).detach();

    useConsolePresenter();
    // Its notes go through the presenter, never straight to a standard error that may be stopped.
    static LinuxHidControllers controllers(root, ConsolePresenter::standard().notes());
    standin::setControllerBackend(&controllers);
    // The games' copies under the same root: /dev/shm on a real machine.
    standin::setFileMappingRoot(root);

    int exitCode = WinMain(GetModuleHandleW(nullptr), nullptr, (LPSTR) "", SW_SHOWDEFAULT);

    // Returning from WinMain ends a Windows process and its workers; here
    // they end at their next blocking call, and the wheel's lights go out.
    shutdownStarted();
    standin::endProcessAndReset();
    // Waits for the status line only while standard output takes it.
    ConsolePresenter::standard().finishLine();
    _exit(exitCodeAfterStop(exitCode));
}

}  // namespace linuxprogram

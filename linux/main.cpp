// The Linux program's entry: what the Windows runtime does around WinMain.
// The controllers are the machine's own HID devices; SIGINT and SIGTERM
// close the window as the close button does, so that the program shuts down
// its own way. The options are checked here first, in the way of Linux
// programs: --help and --version on standard output, a bad option on
// standard error with exit code 2; then the program reads them again from
// its command line, as on Windows.
#include "app/commandLine.h"
#include "app/options.h"
#include "kernel32/commandLine.h"
#include "linux/consolePresenter.h"
#include "linux/linuxHidControllers.h"
#include "linux/stopSignals.h"
#include "tachglowVersion.h"
#include "win32-standin/platform.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

std::wstring widen(const char* text)
{
    std::wstring wide(strlen(text) + 1, L'\0');
    size_t length = mbstowcs(&wide[0], text, wide.size());
    if (length == (size_t)-1) {
        // Not text in the user's encoding: keep the bytes, as Latin-1.
        wide.assign(text, text + strlen(text));
        return wide;
    }
    wide.resize(length);
    return wide;
}

// Returns -1 to run the program, or the exit code.
int checkOptions(int argc, char** argv)
{
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(widen(argv[i]));
    std::vector<WCHAR*> values;
    for (std::wstring& argument : arguments)
        values.push_back(&argument[0]);

    Options options;
    OptionsProblem problem;
    switch (parseOptions((int)values.size(), values.data(), options, problem)) {
    case OPTIONS_RUN:
        break;
    case OPTIONS_HELP:
        printf("%ls", OPTIONS_HELP_TEXT);
        return 0;
    case OPTIONS_VERSION:
        printf("Tachglow %s\n", TACHGLOW_VERSION);
        return 0;
    case OPTIONS_BAD:
        fprintf(stderr, "tachglow: %ls\n%ls\n", problem.text, OPTIONS_USAGE);
        return 2;
    }

    std::wstring commandLine = L"tachglow";
    for (const std::wstring& argument : arguments)
        commandLine += L" " + standin::quoteArgument(argument);
    standin::setCommandLine(commandLine);
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    setlocale(LC_ALL, "");
    int optionsResult = checkOptions(argc, argv);
    if (optionsResult != -1)
        return optionsResult;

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

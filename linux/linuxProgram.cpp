#include "linux/linuxProgram.h"

#include "linux/consolePresenter.h"
#include "linux/linuxHidControllers.h"
#include "linux/optionsFile.h"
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

// The Linux entry's own option, after the program's.
const char OPTIONS_FILE_HELP[] =
    "  --options-file FILE         first, before the others: read options from FILE too, the same words as\n"
    "                              on the command line (# starts a comment line); none when it does not exist\n";

int badOptions(const std::string& where, const OptionsProblem& problem)
{
    fprintf(stderr, "tachglow: %s%s\n%ls\n", where.c_str(), printableText(problem.text).c_str(), OPTIONS_USAGE);
    return 2;
}

// Returns -1 to run the program, or the exit code. The options file's words
// come before the command line's, and a bad one is named with the file.
int checkOptions(const std::vector<std::string>& given)
{
    std::vector<std::string> arguments = given;
    const std::string fileOption = OPTIONS_FILE_OPTION;
    if (!arguments.empty() && (arguments[0] == fileOption || arguments[0].rfind(fileOption + "=", 0) == 0)) {
        std::string path;
        if (arguments[0] == fileOption) {
            if (arguments.size() < 2) {
                fprintf(stderr, "tachglow: %s needs a value\n%ls\n", OPTIONS_FILE_OPTION, OPTIONS_USAGE);
                return 2;
            }
            path = arguments[1];
            arguments.erase(arguments.begin(), arguments.begin() + 2);
        } else {
            path = arguments[0].substr(fileOption.size() + 1);
            arguments.erase(arguments.begin());
        }
        std::vector<std::string> words;
        std::string unreadable;
        if (!readOptionsFile(path, words, unreadable)) {
            fprintf(stderr, "tachglow: %s\n", unreadable.c_str());
            return 2;
        }
        Options fileOptions;
        OptionsProblem problem;
        if (passProgramOptions(words, fileOptions, problem) == OPTIONS_BAD)
            return badOptions("in the options file " + path + ": ", problem);
        arguments.insert(arguments.begin(), words.begin(), words.end());
    }

    Options options;
    OptionsProblem problem;
    switch (passProgramOptions(arguments, options, problem)) {
    case OPTIONS_RUN:
        return -1;
    case OPTIONS_HELP:
        printf("%ls%s", OPTIONS_HELP_TEXT, OPTIONS_FILE_HELP);
        return 0;
    case OPTIONS_VERSION:
        printf("Tachglow %s\n", TACHGLOW_VERSION);
        return 0;
    case OPTIONS_BAD:
        break;
    }
    return badOptions("", problem);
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

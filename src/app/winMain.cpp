// The entry: start-up, the message loop and shutdown, in that order.
#include "platform.h"

#include "app/commandLine.h"
#include "app/cycleWake.h"
#include "app/mainWindow.h"
#include "app/processState.h"
#include "redlines/redLinesKeeper.h"
#include "app/updateThread.h"
#include "tachglowVersion.h"
#include "telemetry/telemetryReceiver.h"
#include "wheel/openWheel.h"

static bool registerMainWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = 0;
    windowClass.lpfnWndProc = mainWindowProcedure;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(INT_PTR)(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = MAIN_WINDOW_CLASS;
    windowClass.hIconSm = LoadIconW(nullptr, IDI_APPLICATION);
    return RegisterClassExW(&windowClass) != 0;
}

// Clears a worker's run flag under its lock. A lock that was never created
// (its subsystem's set-up failed) fails the wait, and nothing is changed.
static void clearRunFlag(RunFlag& flag)
{
    if (WaitForSingleObject(flag.lock, INFINITE) == WAIT_OBJECT_0) {
        flag.running = 0;
        ReleaseMutex(flag.lock);
    }
}

// Reads the command line into process.options. Returns -1 to go on, or the
// exit code: 0 after the help or the version, E_INVALIDARG after a bad option.
// Nothing is opened before this.
static int readCommandLine()
{
    static CommandLineArguments arguments;
    OptionsProblem problem;
    OptionsAction action = OPTIONS_BAD;
    if (splitCommandLine(GetCommandLineW(), arguments))
        action = parseOptions(hasOptionWord(arguments) ? arguments.count - 1 : 0, arguments.values + 1,
                              process.options, problem);
    else
        wsprintfW(problem.text, L"The command line is too long");

    switch (action) {
    case OPTIONS_RUN:
        return -1;
    case OPTIONS_HELP:
        MessageBoxW(nullptr, OPTIONS_HELP_TEXT, L"Tachglow", MB_ICONINFORMATION);
        return 0;
    case OPTIONS_VERSION:
        MessageBoxW(nullptr, L"Tachglow " TACHGLOW_VERSION_W, L"Tachglow", MB_ICONINFORMATION);
        return 0;
    case OPTIONS_BAD:
        break;
    }
    static WCHAR text[1024];
    wsprintfW(text, L"%s\n\n%s", problem.text, OPTIONS_USAGE);
    MessageBoxW(nullptr, text, L"Tachglow", MB_ICONERROR);
    return E_INVALIDARG;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand)
{
    (void)previousInstance;
    (void)commandLine;

    int optionsResult = readCommandLine();
    if (optionsResult != -1)
        return optionsResult;

    if (!registerMainWindowClass(instance)) {
        MessageBoxW(nullptr, L"Cannot register window class.", L"Error", MB_ICONERROR);
        return E_FAIL;
    }

    process.mainWindow = CreateWindowExW(WS_EX_CLIENTEDGE, MAIN_WINDOW_CLASS, MAIN_WINDOW_TITLE,
                                         WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                         MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT,
                                         nullptr, nullptr, instance, nullptr);
    if (!process.mainWindow) {
        MessageBoxW(nullptr, L"Cannot create window.", L"Error", MB_ICONERROR);
        return E_FAIL;
    }
    ShowWindow(process.mainWindow, showCommand);
    UpdateWindow(process.mainWindow);

    // openWheel has already told the user why; whatever it returned, the
    // program cannot run without the wheel.
    if (FAILED(openWheel(process.mainWindow)))
        return E_FAIL;

    // Without telemetry the wheel still gets the fallback speed, so a
    // receiver that could not be set up does not stop the program.
    openReceiver();
    openCycleWake();

    // Read whole before the threads start, so that the cycle never waits on it.
    startKeepingRedLines(process.options, process.revLights.learner);

    process.updateThreadHandle = CreateThread(nullptr, 0, updateThread, process.statusBox, 0,
                                              &process.updateThreadId);
    process.receiverThreadHandle = CreateThread(nullptr, 0, receiverThread, nullptr, 0,
                                                &process.receiverThreadId);
    startRedLinesWriter(process.updateThreadHandle);

    MSG message = {};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    // The workers are not waited for: returning ends the process, and them.
    clearRunFlag(process.updateRun);
    process.wheelDevice->Unacquire();
    // While the receiver still holds its sockets open (it closes them once it sees its flag).
    sayGoodbyeToGames();
    clearRunFlag(process.receiverRun);
    // The update thread hands over what it knows as it ends; the writer then writes it.
    stopKeepingRedLines(5000);
    return (int)message.wParam;
}

// The Linux program's entry: what the Windows runtime does before WinMain.
#include "console/consolePresenter.h"
#include "win32-standin/platform.h"

#include <clocale>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

int main()
{
    setlocale(LC_ALL, "");
    standin::useConsolePresenter();
    return WinMain(GetModuleHandleW(nullptr), nullptr, (LPSTR) "", SW_SHOWDEFAULT);
}

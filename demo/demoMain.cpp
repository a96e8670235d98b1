// The demo's entry: the program with a simulated G27 attached, fed by the
// OutGauge sender, closed after a while as a user would close it.
#include "demo/demoRun.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

int main(int argc, char** argv)
{
    return standin::runDemo(argc, argv, WinMain, TACHGLOW_DEMO_SENDER);
}

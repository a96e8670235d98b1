// The Linux program's entry, on the machine's own devices.
#include "linux/linuxProgram.h"

int main(int argc, char** argv)
{
    linuxprogram::runLinuxProgram("/", std::vector<std::string>(argv + 1, argv + argc));
}

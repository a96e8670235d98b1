// The Linux program exactly as linux/main.cpp runs it, with its wheel backend
// looking in a fake sysfs and device tree instead of the machine's own, so
// that the tests can run it as a user does on wheels they plug and unplug.
//
//     tachglow-test-on-tree ROOT [OPTION...]
#include "linux/linuxProgram.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s ROOT [OPTION...]\n", argv[0]);
        return 2;
    }
    linuxprogram::runLinuxProgram(argv[1], std::vector<std::string>(argv + 2, argv + argc));
}

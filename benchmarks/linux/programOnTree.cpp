// The Linux program exactly as linux/main.cpp runs it, with its wheel backend
// looking in a fake sysfs and device tree instead of the machine's own, so
// that the benchmark can measure it against the floor on the same files, the
// tests can run it as a user does on wheels they plug and unplug, and the Wine
// cases can run it on the copies the bridge writes under the tree.
//
//     tachglow-on-tree (tachglow-test-on-tree) <root of the tree> [the program's options]
#include "linux/linuxProgram.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s ROOT [OPTIONS...]\n", argv[0]);
        return 2;
    }
    linuxprogram::runLinuxProgram(argv[1], std::vector<std::string>(argv + 2, argv + argc));
}

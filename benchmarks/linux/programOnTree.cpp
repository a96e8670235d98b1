// The Linux program exactly as linux/main.cpp runs it, with its wheel backend
// looking in a fake sysfs and device tree instead of the machine's own, so
// that the benchmark can measure it against the floor on the same files.
//
//     tachglow-on-tree <root of the tree>
#include "linux/linuxProgram.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    linuxprogram::runLinuxProgram(argv[1], {});
}

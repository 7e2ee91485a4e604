// SPDX-License-Identifier: GPL-3.0-or-later
// A program that never flushes, for the crash-point replay's own check:
// loaded with LD_PRELOAD, fsync() and fdatasync() do nothing and succeed, so
// nothing the program writes is made durable by the program itself.

#include <unistd.h>

extern "C" int fsync(int) {
    return 0;
}

extern "C" int fdatasync(int) {
    return 0;
}

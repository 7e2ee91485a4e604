// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded with LD_PRELOAD into the program a benchmark runs, so that its
// flushes to disk cost nothing: fsync, fdatasync, sync_file_range, syncfs and
// sync return at once, as done. The same run with and without it gives what
// the flushes cost. For benchmarks only: nothing is on disk when they return.

extern "C" {

int fsync(int) {
    return 0;
}

int fdatasync(int) {
    return 0;
}

int sync_file_range(int, long long, long long, unsigned int) {
    return 0;
}

int syncfs(int) {
    return 0;
}

void sync() {}

}  // extern "C"

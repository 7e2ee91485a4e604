// SPDX-License-Identifier: GPL-3.0-or-later
// A program killed at one of its renames or failed in one, and a file system
// that makes no hard links, for tests of the real program. Loaded with
// LD_PRELOAD:
//
// QUIPMILL_TEST_KILL_RENAME  N: the process ends by SIGKILL at its Nth rename
//                            of any flavour (rename, renameat, renameat2),
//                            counted from 1, right after it; 0: right before
//                            the first one. Unset: nothing is killed.
// QUIPMILL_TEST_FAIL_RENAME  N: the Nth rename fails with EIO and renames
//                            nothing.
// QUIPMILL_TEST_NO_LINK      set: link() and linkat() fail with EPERM, as on
//                            vfat and exFAT.

#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<int> g_renames{0};

int Setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0' ? -1 : std::atoi(value);
}

// Runs one rename: counted, then failed, done or done and killed as the
// settings say.
template <typename Rename>
int Renamed(Rename rename) {
    static const int killAt = Setting("QUIPMILL_TEST_KILL_RENAME");
    static const int failAt = Setting("QUIPMILL_TEST_FAIL_RENAME");
    const int count = ++g_renames;
    if (killAt == 0) {
        ::kill(::getpid(), SIGKILL);
    }
    if (count == failAt) {
        errno = EIO;
        return -1;
    }
    const int rc = rename();
    if (count == killAt) {
        ::kill(::getpid(), SIGKILL);
    }
    return rc;
}

bool NoLinks() {
    const char* value = std::getenv("QUIPMILL_TEST_NO_LINK");
    return value != nullptr && *value != '\0';
}

template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    return Renamed([&] { return real(from, to); });
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    return Renamed([&] { return real(fromDir, from, toDir, to); });
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned int flags) {
    static const auto real =
        Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return Renamed([&] { return real(fromDir, from, toDir, to, flags); });
}

extern "C" int link(const char* from, const char* to) {
    static const auto real = Real<int (*)(const char*, const char*)>("link");
    if (NoLinks()) {
        errno = EPERM;
        return -1;
    }
    return real(from, to);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (NoLinks()) {
        errno = EPERM;
        return -1;
    }
    return real(fromDir, from, toDir, to, flags);
}

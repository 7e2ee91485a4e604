// SPDX-License-Identifier: GPL-3.0-or-later
// A program killed between its renames, and a file system that makes no hard
// links, for tests of the real program. Loaded with LD_PRELOAD:
//
// QUIPMILL_TEST_KILL_RENAME  N: the process ends by SIGKILL at its Nth rename
//                            of any flavour (rename, renameat, renameat2),
//                            counted from 1, right after it; 0: right before
//                            the first one. Unset: nothing is killed.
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

int KillAt() {
    static const int at = [] {
        const char* value = std::getenv("QUIPMILL_TEST_KILL_RENAME");
        return value == nullptr || *value == '\0' ? -1 : std::atoi(value);
    }();
    return at;
}

void BeforeRename() {
    if (KillAt() == 0) {
        ::kill(::getpid(), SIGKILL);
    }
}

int AfterRename(int rc) {
    if (KillAt() > 0 && ++g_renames == KillAt()) {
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
    BeforeRename();
    return AfterRename(real(from, to));
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    BeforeRename();
    return AfterRename(real(fromDir, from, toDir, to));
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned int flags) {
    static const auto real =
        Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    BeforeRename();
    return AfterRename(real(fromDir, from, toDir, to, flags));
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

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Each fuzz input becomes a file of its own on a memory-backed folder.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// The folder of this run, removed with its files when the run ends.
class FuzzFolderHolder {
public:
    FuzzFolderHolder() {
        std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                              std::string("/quipmill-fuzz-XXXXXX");
        // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path = pattern;
    }
    // Runs at a normal exit only; abort skips it, so a failed check leaves the folder and its last
    // input behind.
    ~FuzzFolderHolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

// The folder is made on the first call and shared by all later ones in the process.
inline const std::string& FuzzFolder() {
    static const FuzzFolderHolder folder;
    return folder.path;
}

// A second call with the same name overwrites the earlier file. The stream closes on return, so
// the bytes are written out before the caller opens the path.
inline std::string FuzzFile(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = FuzzFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// A file that can't be opened gives an empty string, just as an empty one does.
inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Unlike assert, this still checks under NDEBUG; the do/while makes it one statement, usable in an
// unbraced if/else.
#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

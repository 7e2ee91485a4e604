// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A folder of its own for one test, removed with everything in it at the end,
// and small helpers to lay and read files byte for byte.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class TempDir {
public:
    // A test without its folder would write wherever an empty path leads (for
    // root, "/"): the run stops here instead, saying why.
    TempDir() {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) {
            Fail("no temporary folder (TMPDIR?)", ec.message());
        }
        std::string pattern = (base / "quipmill-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            Fail("cannot create " + pattern, std::strerror(errno));
        }
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // Give back write bits that a test took away, so everything can go;
        // never through a link, which would change what it leads to (run as
        // root, a link to /dev/null left the device without write for others).
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code kind;
            if (!it->is_symlink(kind)) {
                ::chmod(it->path().c_str(), 0755);
            }
        }
        ::chmod(m_path.c_str(), 0755);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    [[noreturn]] static void Fail(const std::string& what, const std::string& why) {
        std::fprintf(stderr, "TempDir: %s: %s\n", what.c_str(), why.c_str());
        std::abort();
    }

    std::string m_path;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// What a temporary stream (std::tmpfile) holds from its start; closes it.
inline std::string Contents(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

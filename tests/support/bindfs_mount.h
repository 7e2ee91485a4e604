// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A folder seen through bindfs, a FUSE file system that knows no exchange of
// names (as NFS, CIFS and most FUSE file systems); unmounted when it ends.
class BindfsMount {
public:
    explicit BindfsMount(const std::string& under)
        : m_source(under + "/source"), m_seen(under + "/seen") {
        std::filesystem::create_directory(m_source);
        std::filesystem::create_directory(m_seen);
        const std::string command = "bindfs " + m_source + " " + m_seen + " 2>/dev/null";
        m_mounted = std::system(command.c_str()) == 0;
    }
    ~BindfsMount() {
        if (m_mounted) {
            const std::string command = "umount " + m_seen;
            [[maybe_unused]] const int ignored = std::system(command.c_str());
        }
    }
    BindfsMount(const BindfsMount&) = delete;
    BindfsMount& operator=(const BindfsMount&) = delete;
    bool mounted() const { return m_mounted; }
    // Why no mount can be made here, or null.
    static const char* WhyNot() {
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            return "mounting bindfs needs root and /dev/fuse";
        }
        if (std::system("command -v bindfs >/dev/null") != 0) {
            return "no bindfs (apt-get install bindfs)";
        }
        return nullptr;
    }
    std::string file(const std::string& name) const { return m_seen + "/" + name; }
    // Where the files lie: read there, past the FUSE caches.
    std::string sourceFile(const std::string& name) const { return m_source + "/" + name; }
    const std::string& seen() const { return m_seen; }

private:
    std::string m_source;
    std::string m_seen;
    bool m_mounted = false;
};

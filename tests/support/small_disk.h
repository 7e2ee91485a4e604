// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small file system of its own (a tmpfs), for a test that makes a full disk
// for real. Mounting needs root; a test checks mounted() and skips without.

#include <sys/mount.h>
#include <sys/stat.h>

#include <string>

class SmallDisk {
public:
    explicit SmallDisk(const std::string& folder, const std::string& size = "64k")
        : m_folder(folder) {
        ::mkdir(m_folder.c_str(), 0755);
        m_mounted = ::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk() {
        if (m_mounted) {
            ::umount2(m_folder.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
    bool m_mounted = false;
};

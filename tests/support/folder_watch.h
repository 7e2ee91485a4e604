// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An inotify watch on folders: what happened to the names in them, read when
// the test asks.

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

class FolderWatch {
public:
    // mask: the inotify events to report (IN_DELETE, IN_MOVED_TO, ...).
    FolderWatch(const std::vector<std::string>& folders, std::uint32_t mask) {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_watching = m_fd >= 0;
        for (const std::string& folder : folders) {
            m_watching =
                m_fd >= 0 && ::inotify_add_watch(m_fd, folder.c_str(), mask) >= 0 && m_watching;
        }
    }
    ~FolderWatch() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Every folder is watched.
    bool watching() const { return m_watching; }
    // Events were lost: the kernel's queue ran over.
    bool overflowed() const { return m_overflowed; }

    // Takes in the events since the last call, in order: seen(name, mask) for
    // each, name "" for an event of the folder itself.
    template <class Seen>
    void drain(Seen&& seen) {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = m_fd >= 0 ? ::read(m_fd, buffer, sizeof buffer) : 0;
            if (got <= 0) {
                return;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    m_overflowed = true;
                    continue;
                }
                seen(std::string(event->len > 0 ? event->name : ""), event->mask);
            }
        }
    }

private:
    int m_fd = -1;
    bool m_watching = false;
    bool m_overflowed = false;
};

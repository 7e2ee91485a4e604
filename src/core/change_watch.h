// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace quip {

// Watches one file for changes by anyone: its content written or cut, its
// times or mode set, its last name removed. The file's own moves are not
// changes. Where the system gives no watch (its limits reached), the stamps
// alone tell.
class ChangeWatch {
public:
    explicit ChangeWatch(const std::string& path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, path.c_str(), kChanges) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~ChangeWatch() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // False where the system gave no watch: then only what the stamps (and
    // the content, where it is known) tell counts.
    bool active() const { return m_fd >= 0; }

    // True when a change was seen since the watch began (or the queue
    // overflowed); with contentOnly, only a write or a cut of the content
    // counts (the other changes are then those of the program's own rename).
    bool changed(bool contentOnly = false) {
        const std::uint32_t counted = contentOnly ? IN_MODIFY : kChanges;
        alignas(inotify_event) char events[4096];
        while (m_fd >= 0 && !m_changed) {
            const ssize_t got = ::read(m_fd, events, sizeof events);
            if (got <= 0) {
                break;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                m_changed = m_changed || (event->mask & (counted | IN_Q_OVERFLOW)) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return m_changed;
    }

private:
    static constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF;
    int m_fd;
    bool m_changed = false;
};

}  // namespace quip

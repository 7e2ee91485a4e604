// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <utility>

namespace quip {

// Runs an action when the scope ends, whether it ends normally or by a raised
// failure, unless release() came first.
template <class Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : m_action(std::move(action)) {}
    ~ScopeExit() {
        if (m_armed) {
            m_action();
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    // The action will not run.
    void release() { m_armed = false; }

private:
    Action m_action;
    bool m_armed = true;
};

}  // namespace quip

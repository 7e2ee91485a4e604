// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace quip {

// What a tool window asks of the main window that it works beside.
class ToolWindowHost {
public:
    virtual ~ToolWindowHost() = default;

    // The main window is disabled while a tool window is up.
    virtual void setMainEnabled(bool enabled) = 0;
    // Runs a handler of a tool window inside the guard that turns a raised
    // failure into the standard error box. It refuses to start one while an
    // operation is running.
    virtual void runGuarded(const std::function<void()>& handler) = 0;
};

}  // namespace quip

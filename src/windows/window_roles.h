// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <concepts>

#include "ops/host.h"
#include "windows/tool_host.h"

namespace quip {

// What a tool window over the tagline file and the results window (search,
// export) asks of the main window: the file context, feedback, the results
// window and the tool-window services. The main window plays every role; a
// test may put stand-ins in front of some of them.
struct MainWindowRoles {
    MainWindowRoles(const FileContext& fileContext, Feedback& shown, ResultLines& resultLines,
                    ToolWindowHost& toolHost)
        : files(fileContext), feedback(shown), results(resultLines), tools(toolHost) {}
    // One window that plays every role.
    template <class Main>
    requires std::derived_from<Main, FileContext> && std::derived_from<Main, Feedback> &&
        std::derived_from<Main, ResultLines> && std::derived_from<Main, ToolWindowHost>
        MainWindowRoles(Main& main)  // NOLINT(google-explicit-constructor)
        : MainWindowRoles(main, main, main, main) {}

    const FileContext& files;
    Feedback& feedback;
    ResultLines& results;
    ToolWindowHost& tools;
};

}  // namespace quip

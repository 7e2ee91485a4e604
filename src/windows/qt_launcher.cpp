// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/qt_launcher.h"

#include <QProcess>
#include <QStringList>

#include "windows/text.h"

namespace quip {

bool QtLauncher::start(const std::vector<std::string>& command, const std::string& folder) {
    if (command.empty()) {
        return false;
    }
    // No shell runs in between, so each argument arrives whole, blanks and all.
    QStringList arguments;
    for (std::size_t i = 1; i < command.size(); ++i) {
        arguments << LocalText(command[i]);
    }
    return QProcess::startDetached(LocalText(command.front()), arguments, LocalText(folder));
}

}  // namespace quip

#include "windows/qt_launcher.h"

#include <QProcess>
#include <QStringList>

#include "windows/text.h"

namespace quip {

bool QtLauncher::start(const std::string& program, const std::string& argument,
                       const std::string& folder) {
    // No shell runs in between, so the argument arrives whole, blanks and all.
    return QProcess::startDetached(LocalText(program), QStringList{LocalText(argument)},
                                   LocalText(folder));
}

}  // namespace quip

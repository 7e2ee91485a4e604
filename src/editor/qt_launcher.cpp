#include "editor/qt_launcher.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace quip {

bool QtLauncher::start(const std::string& program, const std::string& argument,
                       const std::string& folder) {
    auto decode = [](const std::string& bytes) {
        return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    };
    // No shell runs in between, so the argument arrives whole, blanks and all.
    return QProcess::startDetached(decode(program), QStringList{decode(argument)}, decode(folder));
}

}  // namespace quip

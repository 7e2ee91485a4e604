// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/program_look.h"

#include <QIcon>
#include <QString>

namespace quip {

QIcon ProgramIcon() {
    // The ":/" prefix names a Qt resource, not a disk file.
    return QIcon(":/icons/quipmill.svg");
}

QStringList FacesFor(const QString& face) {
    // Order is preference; given "Arial", the list holds it twice.
    return {face, "Arial", "Liberation Sans", "Nimbus Sans", "Helvetica"};
}

}  // namespace quip

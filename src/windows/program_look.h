// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own look: its icon, the faces its texts are drawn in.
#pragma once

#include <QStringList>

class QIcon;
class QString;

namespace quip {

// The program's icon: a keyboard with its cable.
QIcon ProgramIcon();

// The faces for a text laid out in the given one: that face, then the
// nearest narrow sans-serif faces, which keep the text inside its control
// where that face is missing.
QStringList FacesFor(const QString& face);

}  // namespace quip

// SPDX-License-Identifier: GPL-3.0-or-later
// How the program's windows look to screen readers.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace quip {

// The roles the program's own kinds of window have for screen readers: a
// plain top-level widget is a window (Qt would call it a client area), a
// toolbar button a button that knows when its window refuses input.
QAccessibleInterface* ReaderRoles(const QString& className, QObject* object);

}  // namespace quip

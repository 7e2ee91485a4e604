// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace quip {

void LoadQtTranslations() {
    // Lives as long as the program, as the application keeps only a pointer.
    static QTranslator qt;
    if (qt.load(QLocale(), QStringLiteral("qt"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qt);
    }
}

}  // namespace quip

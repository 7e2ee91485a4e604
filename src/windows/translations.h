// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quip {

// Loads Qt's translations of its own texts (the file pickers' buttons and
// labels; Debian's qt6-translations-l10n) for the language of the default
// locale, which is the user's unless set otherwise, when they are installed;
// without them Qt speaks English. The program's own texts are never
// translated. Call once, after the application object exists.
void LoadQtTranslations();

}  // namespace quip

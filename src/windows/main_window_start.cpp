// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's start as an installed program and with a file to open.

#include "core/errors.h"
#include "core/file_queries.h"
#include "core/leftovers.h"
#include "core/paths.h"
#include "core/textrules.h"
#include "start/program_location.h"
#include "windows/main_window.h"
#include "windows/text.h"

namespace quip {

bool TMain_Frm::WriteMissingStarterSettings() {
    const std::string& ini = m_iniFile->path();
    const bool missing = NameIsFree(ini);
    // A settings folder that cannot be made is said as it is, instead of a
    // start as without settings, and so is a backup folder that the starter
    // settings would name in vain.
    if (const std::string problem = UserFolderProblem(*m_installed, missing); !problem.empty()) {
        message(MessageKind::Error, problem);
        QuitProgram();
        return false;
    }
    // Another start that writes its starter settings this moment holds them:
    // this one waits for its turn to end, then reads them. Until the file is
    // there, what a stopped write left beside it is removed only in that
    // turn, never while another start makes its new file.
    if (!missing && m_iniFile->readStatus() != kSharingViolation) {
        RemoveLeftovers(ResolvePath(ini));
        return true;
    }
    bool written = false;
    try {
        written = WriteStarterSettings(ini, m_installed->dataDir);
    } catch (const QuipError& failure) {
        // Said so; then the start stops as it does without settings.
        showErrorBox(LocalText(failure.what()));
        return true;
    }
    // An unattended run never waits on a box: its operation, with no tagline
    // file named yet, reports "No Tagline File Selected!".
    if (written && !isUnattendedRun()) {
        message(MessageKind::Information,
                "No QUIPMILL.INI Was Found, So A New One Was Written To " + ini +
                    ".  Name Your Tagline File With The Configure Button.");
    }
    return true;
}

void TMain_Frm::OpenStartFile() {
    // A file named on the command line (a launcher's or a file manager's
    // "open with") becomes the current tagline file, as if chosen in Open.
    const std::string name = LocalBytes(m_commandSwitch);
    if (name.empty() || !FileExists(name)) {
        return;
    }
    m_openDialogFileName = AbsolutePath(name);
    m_useDefaultTagFile = false;
    showFileName(LocalText(UpperAZ(m_openDialogFileName)));
}

}  // namespace quip

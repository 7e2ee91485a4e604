// The main window's start as an installed program and with a file to open.

#include "app/main_window.h"
#include "app/program_location.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/textrules.h"
#include "ui/text.h"

namespace quip {

void TMain_Frm::WriteMissingStarterSettings() {
    if (m_starterDataDir.empty() || !NameIsFree(m_iniFile->path())) {
        return;
    }
    bool written = false;
    try {
        written = WriteStarterSettings(m_iniFile->path(), m_starterDataDir);
    } catch (const QuipError& failure) {
        // Said so; then the start stops as it does without settings.
        showErrorBox(LocalText(failure.what()));
        return;
    }
    // An unattended run never waits on a box: its operation, with no tagline
    // file named yet, reports "No Tagline File Selected!".
    if (written && !isUnattendedRun()) {
        message(MessageKind::Information,
                "No QUIPMILL.INI Was Found, So A New One Was Written To " + m_iniFile->path() +
                    ".  Name Your Tagline File With The Configure Button.");
    }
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

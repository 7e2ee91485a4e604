// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "windows/form_dialog.h"
#include "windows/text.h"
#include "windows/window_roles.h"

namespace Ui {
class TDump_Frm;
}

namespace quip {

// The export dialog: the export file, whether to split it into numbered
// files of how many lines, and whether to put marker lines around the
// taglines. It is shown while the main window is disabled and gives the main
// window back when it is done, whichever way it closes.
class TDump_Frm : public FormDialog {
    Q_OBJECT

public:
    explicit TDump_Frm(MainWindowRoles host, QWidget* parent = nullptr);
    ~TDump_Frm() override;

    // Esc and the frame's close box cancel, as the Cancel button does.
    void reject() override;

private:
    void FormShow() override;
    void Split_ChkClick();
    void OK_BtnClick();
    void Canc_BtnClick();

    std::unique_ptr<Ui::TDump_Frm> m_ui;
    MainWindowRoles m_host;
    // The export file's name as the settings hold it: while the box still
    // shows it, the export goes to the stored bytes.
    NameBox m_dumpName;
};

}  // namespace quip

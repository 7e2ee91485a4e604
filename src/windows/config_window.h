// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "windows/form_dialog.h"
#include "windows/text.h"

namespace Ui {
class TConfig_Frm;
}

namespace quip {

class TMain_Frm;

// The configuration dialog: every setting of QUIPMILL.INI, saved key by key.
// It takes the main window off the screen while it is up and shows it again
// (which reads the settings afresh) before it hides itself, whichever way it
// closes.
class TConfig_Frm : public FormDialog {
    Q_OBJECT

public:
    explicit TConfig_Frm(TMain_Frm& main, QWidget* parent = nullptr);
    ~TConfig_Frm() override;

    // Esc and the frame's close box cancel, as the Cancel button does.
    void reject() override;

private:
    void FormShow() override;
    void Save_BtnClick();
    void Canc_BtnClick();
    void giveMainWindowBack();

    std::unique_ptr<Ui::TConfig_Frm> m_ui;
    TMain_Frm& m_main;
    // Save writes a name back as its own bytes while its box still shows it.
    NameBox m_tagName;
    NameBox m_backupName;
    NameBox m_dumpName;
    NameBox m_editorName;
};

}  // namespace quip

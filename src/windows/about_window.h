// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "core/osinfo.h"
#include "windows/form_dialog.h"
#include "windows/tool_host.h"

namespace Ui {
class TAbout_Frm;
}

namespace quip {

// The about box: product and version, the system it runs on and the
// machine's total memory. It is shown while the main window is disabled and
// gives the main window back however it closes.
class TAbout_Frm : public FormDialog {
    Q_OBJECT

public:
    explicit TAbout_Frm(ToolWindowHost& host, QWidget* parent = nullptr);
    ~TAbout_Frm() override;

    // Esc and the frame's close box close the box as OK does.
    void reject() override;

private:
    void FormShow() override;
    void FillAboutInfo();
    void ShowOsVersion();
    void OKButtonClick();

    std::unique_ptr<Ui::TAbout_Frm> m_ui;
    ToolWindowHost& m_host;
    // Read once, when the program starts.
    const PlatformFacts m_facts;
    const std::string m_thousandsSeparator;
    int m_physMemRight = 0;  // the memory value grows to the left of it
};

}  // namespace quip

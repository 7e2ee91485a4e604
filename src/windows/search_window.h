// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>

#include "windows/form_dialog.h"
#include "windows/gauge.h"
#include "windows/window_roles.h"

namespace Ui {
class TSrch_Frm;
}

namespace quip {

// The search window: takes a text and appends every line of the current
// tagline file that holds it to the results window. A tool window: the main
// window is disabled while it is up, and it gives the main window back when a
// search ends and on Cancel.
class TSrch_Frm : public FormDialog {
    Q_OBJECT

public:
    explicit TSrch_Frm(MainWindowRoles host, QWidget* parent = nullptr);
    ~TSrch_Frm() override;

protected:
    void closeEvent(QCloseEvent* event) override;

public slots:
    // Esc: the Cancel button's key, so it acts only where Cancel is shown.
    void reject() override;

private:
    void FormShow() override;
    void Ok_BtnClick();
    void Stop_BtnClick();
    void Canc_BtnClick();
    void SetSearchIdle();
    void SetSearchBusy();
    void Search();
    // Gives the main window back and hides the window, in the idle look.
    void EndSearch();

    std::unique_ptr<Ui::TSrch_Frm> m_ui;
    MainWindowRoles m_host;
    bool m_searchRunning = false;
    bool m_busy = false;  // the busy look is up
    std::unique_ptr<PercentGauge> m_gauge;
};

}  // namespace quip

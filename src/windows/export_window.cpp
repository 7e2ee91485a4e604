// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/export_window.h"

#include "core/scope_exit.h"
#include "ops/export.h"
#include "ui_export_window.h"
#include "windows/text.h"
#include "windows/window_setup.h"

namespace quip {

// Lets the user set up an export and hands the choices to ExportResults. Each showing refills the
// controls from the stored settings. OK copies the controls into an ExportRequest, hides the
// dialog and then runs the export, while Cancel only hides it. Both enable the main window again.
TDump_Frm::TDump_Frm(MainWindowRoles host, QWidget* parent)
    : FormDialog(parent), m_ui(std::make_unique<Ui::TDump_Frm>()), m_host(host) {
    m_ui->setupUi(this);
    SetUpWindow(this, {});
    m_ui->Label1->adjustSize();
    m_ui->Label2->adjustSize();
    connect(m_ui->Split_Chk, &QCheckBox::clicked, this, [this] { Split_ChkClick(); });
    connect(m_ui->OK_Btn, &QPushButton::clicked, this,
            [this] { m_host.tools.runGuarded([this] { OK_BtnClick(); }); });
    connect(m_ui->Canc_Btn, &QPushButton::clicked, this, [this] { Canc_BtnClick(); });
}

TDump_Frm::~TDump_Frm() = default;

void TDump_Frm::FormShow() {
    const Settings& settings = m_host.files.settings();
    m_dumpName.show(m_ui->Dump_Edt, settings.dumpFileName);
    m_ui->Line_Edt->setText(QString::number(settings.splitLineCount));
    m_ui->Split_Chk->setChecked(settings.splitOn);
    m_ui->Pellix_Chk->setChecked(settings.markersOn);
    // setChecked emits no clicked signal, so Split_ChkClick does not run and the box is set here.
    m_ui->Line_Edt->setEnabled(settings.splitOn);
    m_ui->Dump_Edt->setFocus();
}

void TDump_Frm::Split_ChkClick() {
    m_ui->Line_Edt->setEnabled(m_ui->Split_Chk->isChecked());
}

void TDump_Frm::OK_BtnClick() {
    ExportRequest request;
    request.fileName = m_dumpName.bytes();
    request.split = m_ui->Split_Chk->isChecked();
    request.markers = m_ui->Pellix_Chk->isChecked();
    // Passed on as typed; nothing here checks that it is a number.
    request.linesPerPartText = LocalBytes(m_ui->Line_Edt->text());
    hide();
    // The main window comes back however the export ends, after its last box.
    ScopeExit mainBack([this] { m_host.tools.setMainEnabled(true); });
    ExportResults(m_host.files, m_host.feedback, m_host.results, request);
}

void TDump_Frm::Canc_BtnClick() {
    // A disabled window cannot take the focus, so the main one is enabled before this one goes.
    m_host.tools.setMainEnabled(true);
    hide();
}

void TDump_Frm::reject() {
    Canc_BtnClick();
}

}  // namespace quip

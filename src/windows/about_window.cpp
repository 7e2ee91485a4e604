// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/about_window.h"

#include <QShowEvent>

#include <algorithm>

#include "core/texts.h"
#include "ui_about_window.h"
#include "windows/font_fit.h"
#include "windows/program_look.h"
#include "windows/window_setup.h"

namespace quip {
namespace {

void SetFont(QWidget* widget, const QString& face, int pixels) {
    QFont font = widget->font();
    font.setFamilies(FacesFor(face));
    font.setPixelSize(pixels);
    widget->setFont(font);
}

}  // namespace

TAbout_Frm::TAbout_Frm(ToolWindowHost& host, QWidget* parent)
    : FormDialog(parent),
      m_ui(std::make_unique<Ui::TAbout_Frm>()),
      m_host(host),
      m_facts(ReadPlatformFacts()),
      m_thousandsSeparator(UserThousandsSeparator()) {
    m_ui->setupUi(this);
    // Drawn for the design font, and scaled with the window.
    SetFont(m_ui->Banner_Lbl, "Forte", 48);
    SetFont(m_ui->Label1, "Arial", 15);
    SetUpWindow(this, {});
    m_physMemRight = m_ui->PhysMem->x() + m_ui->PhysMem->width();
    m_ui->Image1->setPixmap(ProgramIcon().pixmap(32, 32));
    for (QLabel* label : {m_ui->Label1, m_ui->Label2, m_ui->Label4, m_ui->OS, m_ui->Label3}) {
        label->adjustSize();
    }
    // The banner keeps its height, which holds its letters (a box as high as
    // its face's whole line would push them down over the version).
    m_ui->Banner_Lbl->resize(m_ui->Banner_Lbl->sizeHint().width(), m_ui->Banner_Lbl->height());
    connect(m_ui->OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
}

TAbout_Frm::~TAbout_Frm() = default;

void TAbout_Frm::FormShow() {
    FillAboutInfo();
    m_ui->OKButton->setFocus();
}

void TAbout_Frm::FillAboutInfo() {
    m_ui->Label1->setText(QString::fromStdString(VersionText()));
    m_ui->Label1->adjustSize();
    ShowOsVersion();
    // Asked anew at every showing.
    const std::string memory = KilobytesText(TotalPhysicalMemory(), m_thousandsSeparator);
    QLabel* value = m_ui->PhysMem;
    value->setText(QString::fromStdString(memory));
    value->adjustSize();
    // Never over its caption, whatever the font.
    const QLabel* caption = m_ui->Label3;
    value->move(std::max(m_physMemRight - value->width(),
                         caption->x() + caption->width() + value->fontMetrics().averageCharWidth()),
                value->y());
    FitTexts(this);
}

void TAbout_Frm::ShowOsVersion() {
    m_ui->OS->setText(QString::fromStdString(quip::ShowOsVersion(m_facts)));
    m_ui->OS->adjustSize();
}

void TAbout_Frm::OKButtonClick() {
    m_host.setMainEnabled(true);
    hide();
}

void TAbout_Frm::reject() {
    OKButtonClick();
}

}  // namespace quip

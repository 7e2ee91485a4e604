// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/dedupe_window.h"

#include <QCoreApplication>

#include "ui_dedupe_window.h"
#include "windows/paint_now.h"
#include "windows/window_setup.h"

namespace quip {

TDeDupe_Frm::TDeDupe_Frm(QWidget* parent)
    : FormDialog(parent), m_ui(std::make_unique<Ui::TDeDupe_Frm>()) {
    m_ui->setupUi(this);
    SetUpWindow(this, {});
    m_gauge = std::make_unique<PercentGauge>(m_ui->Gauge);
}

TDeDupe_Frm::~TDeDupe_Frm() = default;

QString TDeDupe_Frm::gaugeText() const {
    return m_ui->Gauge->text();
}

QString TDeDupe_Frm::foundText() const {
    return m_ui->HowMany_Lbl->text();
}

void TDeDupe_Frm::FormShow() {
    m_gauge->reset();
    QCoreApplication::processEvents();
}

void TDeDupe_Frm::showProgress() {
    show();
    PaintNow(this);
}

void TDeDupe_Frm::setMaximum(int maximum) {
    m_gauge->setMaximum(maximum);
}

void TDeDupe_Frm::step() {
    m_gauge->step();
}

void TDeDupe_Frm::setFound(int duplicates) {
    m_ui->HowMany_Lbl->setText(QString::number(duplicates) + " Dupes Found...");
    // Measuring the text costs many times what setting it does, and a file can
    // hold millions of duplicates: the label takes its size at the next event
    // pass, once for all the counts set since the last one.
    if (!m_sizePending) {
        m_sizePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_sizePending = false;
                m_ui->HowMany_Lbl->adjustSize();
            },
            Qt::QueuedConnection);
    }
}

void TDeDupe_Frm::hideProgress() {
    hide();
}

}  // namespace quip

// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/sort_window.h"

#include "ui_sort_window.h"
#include "windows/paint_now.h"
#include "windows/text.h"
#include "windows/window_setup.h"

namespace quip {

TSort_Frm::TSort_Frm(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TSort_Frm>()) {
    m_ui->setupUi(this);
    SetUpWindow(this, {});
}

TSort_Frm::~TSort_Frm() = default;

QString TSort_Frm::stepText() const {
    return m_ui->Sts_lbl->text();
}

void TSort_Frm::showProgress() {
    show();
    PaintNow(this);
}

// Each step's text is on screen before the step's work, which lets no window
// events run, begins.
void TSort_Frm::setStep(std::string_view text) {
    m_ui->Sts_lbl->setText(LocalText(text));
    m_ui->Sts_lbl->adjustSize();
    PaintNow(this);
}

void TSort_Frm::hideProgress() {
    hide();
}

}  // namespace quip

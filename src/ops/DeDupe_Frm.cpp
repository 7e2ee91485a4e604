/*
 * Shows a percentage gauge and a count of duplicates while a long job runs. The window is shown
 * first, since FormShow sets the progress back to zero; then the maximum is set and step is called
 * once per unit of work. Both numbers meet in showGauge, which turns them into the percentage.
 */
#include "ops/DeDupe_Frm.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include "ui_Dupe.h"

namespace quip {

TDeDupe_Frm::TDeDupe_Frm(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TDeDupe_Frm>()) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(273, 111);
    setModal(false);
    // The gauge always shows a whole percentage, never Qt's busy animation.
    m_ui->Gauge->setRange(0, 1);
    m_ui->Gauge->setTextVisible(true);
    showGauge();
}

TDeDupe_Frm::~TDeDupe_Frm() = default;

QString TDeDupe_Frm::gaugeText() const { return m_ui->Gauge->text(); }

QString TDeDupe_Frm::foundText() const { return m_ui->HowMany_Lbl->text(); }

void TDeDupe_Frm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TDeDupe_Frm::FormShow() {
    m_progress = 0;
    showGauge();
    // Pending events run here, inside show, so the window can paint before the work starts; other
    // handlers may run too.
    QCoreApplication::processEvents();
}

void TDeDupe_Frm::showProgress() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    show();
}

void TDeDupe_Frm::setMaximum(int maximum) {
    m_maximum = maximum < 0 ? 0 : maximum;
    // A smaller maximum pulls the progress down with it, so the gauge never passes 100%.
    m_progress = std::min(m_progress, m_maximum);
    showGauge();
}

void TDeDupe_Frm::step() {
    if (m_progress < m_maximum) {
        ++m_progress;
        showGauge();
    }
}

void TDeDupe_Frm::setFound(int duplicates) {
    m_ui->HowMany_Lbl->setText(QString::number(duplicates) + " Dupes Found...");
    m_ui->HowMany_Lbl->adjustSize();
}

void TDeDupe_Frm::hideProgress() { hide(); }

void TDeDupe_Frm::showGauge() {
    // The product is 64-bit because an int would overflow above 21,474,836 steps. Division rounds
    // down: 2 of 3 gives 66, and 100 appears only at the maximum.
    const int percent =
        m_maximum == 0 ? 0 : static_cast<int>(static_cast<long long>(m_progress) * 100 / m_maximum);
    // The bar moves only when the shown percentage changes: a de-dupe steps once a line.
    if (percent == m_shownPercent) {
        return;
    }
    m_shownPercent = percent;
    m_ui->Gauge->setRange(0, 100);
    m_ui->Gauge->setValue(percent);
    m_ui->Gauge->setFormat(QString::number(percent) + "%");
}

}  // namespace quip

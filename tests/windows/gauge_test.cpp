// SPDX-License-Identifier: GPL-3.0-or-later
// The progress gauge of the de-dupe and search windows: its percentage reads
// at every value, over the filled part and over the empty part, in a light
// and in a dark palette.

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QProgressBar>
#include <QTest>

#include <cmath>

#include "windows/dedupe_window.h"

namespace {

double Luminance(QRgb c) {
    return (0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)) / 255.0;
}

QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Button, QColor(0x3C, 0x3C, 0x3C));
    dark.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Highlight, QColor(0x3D, 0xAE, 0xE9));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    return dark;
}

}  // namespace

class GaugeTest : public QObject {
    Q_OBJECT

private slots:
    void percentageReadsAtEveryValue_data();
    void percentageReadsAtEveryValue();
};

void GaugeTest::percentageReadsAtEveryValue_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("done");  // of 100 lines
    for (bool dark : {false, true}) {
        for (int done : {0, 10, 45, 50, 55, 90, 100}) {
            QTest::newRow(
                qPrintable(QString("%1 palette, %2%").arg(dark ? "dark" : "light").arg(done)))
                << dark << done;
        }
    }
}

// The text's pixels are those that change when the text is hidden; the
// strongest of them over each part must stand out from that part's colour.
void GaugeTest::percentageReadsAtEveryValue() {
    QFETCH(bool, dark);
    QFETCH(int, done);
    const QPalette before = QApplication::palette();
    if (dark) {
        QApplication::setPalette(DarkPalette());
    }
    quip::TDeDupe_Frm window;
    auto* bar = window.findChild<QProgressBar*>("Gauge");
    window.setMaximum(100);
    for (int i = 0; i < done; ++i) {
        window.step();
    }
    QCOMPARE(bar->text(), QString::number(done) + "%");
    const QImage withText = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    bar->setTextVisible(false);
    const QImage without = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    bar->setTextVisible(true);
    QApplication::setPalette(before);

    QCOMPARE(withText.size(), without.size());
    // Where the fill ends, on the bar's middle row.
    const int middle = without.height() / 2;
    const QRgb fill = without.pixel(2, middle);
    int fillEnd = 1;
    while (fillEnd < without.width() - 1 && done > 0 && without.pixel(fillEnd, middle) == fill) {
        ++fillEnd;
    }
    double overFill = 0;
    double overEmpty = 0;
    int textPixels = 0;
    for (int y = 0; y < withText.height(); ++y) {
        for (int x = 0; x < withText.width(); ++x) {
            const QRgb under = without.pixel(x, y);
            const QRgb text = withText.pixel(x, y);
            if (under == text) {
                continue;
            }
            ++textPixels;
            const double contrast = std::abs(Luminance(text) - Luminance(under));
            double& side = done > 0 && x < fillEnd ? overFill : overEmpty;
            side = std::max(side, contrast);
        }
    }
    QVERIFY(textPixels > 20);
    const bool textOverFill = done >= 50;  // the text stands in the middle
    const bool textOverEmpty = done <= 50;
    if (textOverFill) {
        QVERIFY2(overFill > 0.6, qPrintable(QString("contrast over the fill %1").arg(overFill)));
    }
    if (textOverEmpty) {
        QVERIFY2(overEmpty > 0.6, qPrintable(QString("contrast over the rest %1").arg(overEmpty)));
    }
}

QTEST_MAIN(GaugeTest)
#include "gauge_test.moc"

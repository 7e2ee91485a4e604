// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace quip {

// A dialog that fills itself (FormShow) each time the program shows it, after
// Qt's own handling of the showing; not when the window manager shows it
// again, as when it is restored from minimised.
class FormDialog : public QDialog {
    Q_OBJECT

public:
    using QDialog::QDialog;

protected:
    virtual void FormShow() = 0;
    void showEvent(QShowEvent* event) override;
};

}  // namespace quip

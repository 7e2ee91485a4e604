// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <memory>

#include "ops/host.h"

namespace Ui {
class TSort_Frm;
}

namespace quip {

// The small window that names the step of a running sort.
class TSort_Frm : public QDialog, public SortProgress {
    Q_OBJECT

public:
    explicit TSort_Frm(QWidget* parent = nullptr);
    ~TSort_Frm() override;

    QString stepText() const;

    void showProgress() override;
    void setStep(std::string_view text) override;
    void hideProgress() override;

private:
    std::unique_ptr<Ui::TSort_Frm> m_ui;
};

}  // namespace quip

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "ops/host.h"
#include "windows/form_dialog.h"
#include "windows/gauge.h"

namespace Ui {
class TDeDupe_Frm;
}

namespace quip {

// The de-dupe's progress window: a gauge of the lines done and the running
// count of duplicates.
class TDeDupe_Frm : public FormDialog, public DedupeProgress {
    Q_OBJECT

public:
    explicit TDeDupe_Frm(QWidget* parent = nullptr);
    ~TDeDupe_Frm() override;

    QString gaugeText() const;
    QString foundText() const;
    int progress() const { return m_gauge->progress(); }

    void showProgress() override;
    void setMaximum(int maximum) override;
    void step() override;
    void setFound(int duplicates) override;
    void hideProgress() override;

private:
    void FormShow() override;

    std::unique_ptr<Ui::TDeDupe_Frm> m_ui;
    std::unique_ptr<PercentGauge> m_gauge;
    bool m_sizePending = false;  // the label is to take the size of its text
};

}  // namespace quip

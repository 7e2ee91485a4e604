#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QLineEdit;

namespace Ui {
class TConfig_Frm;
}

namespace quip {

class TMain_Frm;

// The configuration dialog: every setting of QUIPMILL.INI, saved key by key.
// It takes the main window off the screen while it is up and shows it again
// (which reads the settings afresh) before it hides itself, whichever way it
// closes.
class TConfig_Frm : public QDialog {
    Q_OBJECT

public:
    explicit TConfig_Frm(TMain_Frm& main, QWidget* parent = nullptr);
    ~TConfig_Frm() override;

    // Esc and the frame's close box cancel, as the Cancel button does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Save_BtnClick();
    void Canc_BtnClick();
    void giveMainWindowBack();
    // What a box shows for a stored value, and the value's own bytes.
    void showValue(QLineEdit* box, const std::string& bytes);
    // The bytes to save for a box: the stored value's own bytes while the
    // box still shows what it was given (a name that is no valid text in the
    // character set shown survives untouched), else the text typed.
    std::string valueOf(const QLineEdit* box) const;

    struct ShownValue {
        const QLineEdit* box;
        QString text;
        std::string bytes;
    };

    std::unique_ptr<Ui::TConfig_Frm> m_ui;
    TMain_Frm& m_main;
    std::vector<ShownValue> m_shown;
};

}  // namespace quip

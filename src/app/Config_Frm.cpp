#include "app/Config_Frm.h"

#include <QShowEvent>

#include <string>

#include "app/Main.h"
#include "ops/window_util.h"
#include "platform/errors.h"
#include "platform/textrules.h"
#include "ui_Config.h"

namespace quip {
namespace {

std::string Bytes(const QLineEdit* box) {
    return box->text().toLocal8Bit().toStdString();
}

QString Shown(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes);
}

const char* FlagText(bool on) {
    return on ? "True" : "False";
}

// The window was laid out for a narrow sans-serif face of 11 pixels; where
// that face is missing, the nearest narrow ones keep its texts inside their
// controls.
}  // namespace

TConfig_Frm::TConfig_Frm(TMain_Frm& main, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TConfig_Frm>()), m_main(main) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(281, 332);
    setModal(false);
    setWindowIcon(QIcon(":/icons/quipmill.svg"));
    for (QLabel* label : {m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4, m_ui->Label5}) {
        label->adjustSize();
    }
    connect(m_ui->Save_Btn, &QPushButton::clicked, this,
            [this] { m_main.runGuarded([this] { Save_BtnClick(); }); });
    connect(m_ui->Canc_Btn, &QPushButton::clicked, this, [this] { Canc_BtnClick(); });
}

TConfig_Frm::~TConfig_Frm() = default;

void TConfig_Frm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

// File and program names are shown in their own case: names are
// case-sensitive here, and Save writes the boxes back as they stand.
void TConfig_Frm::FormShow() {
    setWindowTitle("Quipmill v1.5 Configuration");
    const Settings& settings = m_main.settings();
    m_ui->Tag_Edt->setText(Shown(m_main.currentTagFile()));
    m_ui->Back_Edt->setText(Shown(settings.backupFileName));
    m_ui->Dump_Edt->setText(Shown(settings.dumpFileName));
    m_ui->Edit_Edt->setText(Shown(settings.editorName));
    m_ui->Line_Edt->setText(QString::number(settings.splitLineCount));
    m_ui->Split_Chk->setChecked(settings.splitOn);
    m_ui->Pellix_Chk->setChecked(settings.markersOn);
    m_ui->Tag_Edt->setFocus();
    if (!m_placed) {
        m_placed = true;
        CentreOnScreen(this);
    }
}

void TConfig_Frm::Save_BtnClick() {
    const std::string backup = Bytes(m_ui->Back_Edt);
    if (backup.empty()) {
        m_main.message(MessageKind::Error, "No Backup File Specified!  Unable To Save Settings.");
        return;
    }
    // Each key is written at once: a failure further down leaves the keys
    // before it saved.
    const ProfileFile& ini = m_main.iniFile();
    ini.write("Defaults", "TagFile", Bytes(m_ui->Tag_Edt));
    ini.write("Backup", "BackupFile", backup);
    ini.write("Defaults", "DumpFile", Bytes(m_ui->Dump_Edt));
    ini.write("Preferences", "Editor", Bytes(m_ui->Edit_Edt));
    const std::string linesText = Bytes(m_ui->Line_Edt);
    const std::optional<std::int32_t> lines = ParseWholeNumber(linesText);
    if (!lines) {
        throw QuipError(Format("'%s' is not a valid integer value", linesText));
    }
    ini.write("Preferences", "SplitLines", std::to_string(*lines));
    ini.write("Preferences", "Split", FlagText(m_ui->Split_Chk->isChecked()));
    ini.write("Preferences", "PellixMarkers", FlagText(m_ui->Pellix_Chk->isChecked()));
    giveMainWindowBack();
}

void TConfig_Frm::Canc_BtnClick() {
    giveMainWindowBack();
}

void TConfig_Frm::reject() {
    Canc_BtnClick();
}

// The main window first: its show handler reads the settings file afresh.
void TConfig_Frm::giveMainWindowBack() {
    m_main.show();
    hide();
}

}  // namespace quip

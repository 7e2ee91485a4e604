// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/config_window.h"

#include <string>

#include "core/errors.h"
#include "core/profile.h"
#include "core/textrules.h"
#include "core/texts.h"
#include "ui_config_window.h"
#include "windows/main_window.h"
#include "windows/text.h"
#include "windows/window_setup.h"

namespace quip {
namespace {

const char* FlagText(bool on) {
    return on ? "True" : "False";
}

// A backup name of blanks alone names no file: the check sees the name as
// start-up will take it.
bool NamesNothing(std::string_view name) {
    return name.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

TConfig_Frm::TConfig_Frm(TMain_Frm& main, QWidget* parent)
    : FormDialog(parent), m_ui(std::make_unique<Ui::TConfig_Frm>()), m_main(main) {
    m_ui->setupUi(this);
    SetUpWindow(this, {.minimiseBox = true, .centredOnce = true});
    for (QLabel* label : {m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4, m_ui->Label5}) {
        label->adjustSize();
    }
    connect(m_ui->Save_Btn, &QPushButton::clicked, this,
            [this] { m_main.runGuarded([this] { Save_BtnClick(); }); });
    connect(m_ui->Canc_Btn, &QPushButton::clicked, this, [this] { Canc_BtnClick(); });
}

TConfig_Frm::~TConfig_Frm() = default;

// File and program names are shown in their own case: names are
// case-sensitive here, and Save writes the boxes back as they stand.
void TConfig_Frm::FormShow() {
    setWindowTitle(LocalText("Quipmill " + VersionText() + " Configuration"));
    const Settings& settings = m_main.settings();
    m_tagName.show(m_ui->Tag_Edt, m_main.currentTagFile());
    m_backupName.show(m_ui->Back_Edt, settings.backupFileName);
    m_dumpName.show(m_ui->Dump_Edt, settings.dumpFileName);
    m_editorName.show(m_ui->Edit_Edt, settings.editorName);
    m_ui->Line_Edt->setText(QString::number(settings.splitLineCount));
    m_ui->Split_Chk->setChecked(settings.splitOn);
    m_ui->Pellix_Chk->setChecked(settings.markersOn);
    m_ui->Tag_Edt->setFocus();
}

void TConfig_Frm::Save_BtnClick() {
    const std::string tag = m_tagName.bytes();
    const std::string backup = m_backupName.bytes();
    const std::string dump = m_dumpName.bytes();
    const std::string editor = m_editorName.bytes();
    if (NamesNothing(backup)) {
        m_main.message(MessageKind::Error, "No Backup File Specified!  Unable To Save Settings.");
        return;
    }
    // A settings value is one line of the file: a name holding a line break
    // is refused before anything is written.
    const struct {
        const std::string& value;
        QLineEdit* box;
        const char* text;
    } names[] = {
        {tag, m_ui->Tag_Edt, "Default Tagline File Holds A Line Break!  Unable To Save Settings."},
        {backup, m_ui->Back_Edt, "Backup File Holds A Line Break!  Unable To Save Settings."},
        {dump, m_ui->Dump_Edt, "Default Dump File Holds A Line Break!  Unable To Save Settings."},
        {editor, m_ui->Edit_Edt, "External Editor Holds A Line Break!  Unable To Save Settings."},
    };
    for (const auto& name : names) {
        if (!ProfileFile::CanStore(name.value)) {
            m_main.message(MessageKind::Error, name.text);
            name.box->setFocus();
            return;
        }
    }
    // Each key is written at once: a failure further down leaves the keys
    // before it saved.
    const ProfileFile& ini = m_main.iniFile();
    ini.write("Defaults", "TagFile", tag);
    ini.write("Backup", "BackupFile", backup);
    ini.write("Defaults", "DumpFile", dump);
    ini.write("Preferences", "Editor", editor);
    const std::string linesText = LocalBytes(m_ui->Line_Edt->text());
    const std::optional<std::int32_t> lines = ParseWholeNumber(linesText);
    if (!lines) {
        throw QuipError(Format(kNotAnInteger, linesText));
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QShowEvent>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <new>
#include <utility>

#include "core/errors.h"
#include "core/file_look.h"
#include "core/file_queries.h"
#include "core/leftovers.h"
#include "core/new_file.h"
#include "core/paths.h"
#include "core/settings_file.h"
#include "core/signals.h"
#include "core/textrules.h"
#include "core/texts.h"
#include "ops/dedupe.h"
#include "ops/sort.h"
#include "ops/writing_operation.h"
#include "ui_main_window.h"
#include "windows/paint_now.h"
#include "windows/results_window.h"
#include "windows/text.h"
#include "windows/window_setup.h"

// The pictures live in the windows library; a static library needs them registered by hand.
static void InitResources() {
    Q_INIT_RESOURCE(resources);
}

namespace quip {
namespace {

void SetPicture(QToolButton* button, const QString& name, int size) {
    QIcon icon;
    icon.addFile(":/icons/" + name + ".svg", QSize(size, size), QIcon::Normal);
    icon.addFile(":/icons/" + name + "_disabled.svg", QSize(size, size), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(size, size));
}

}  // namespace

TMain_Frm::TMain_Frm(Dialogs& dialogs, const QStringList& arguments, std::string programDir,
                     QWidget* parent)
    : QWidget(parent),
      m_ui(std::make_unique<Ui::TMain_Frm>()),
      m_dialogs(dialogs),
      m_programDir(std::move(programDir)) {
    InitResources();
    m_ui->setupUi(this);
    SetUpWindow(this, {.minimiseBox = true, .centredOnce = true});
    createToolbar();
    createStatusBar();
    createDropTarget();
    m_ui->Exit_Btn->setFocus();
    FormCreate(arguments);
}

TMain_Frm::~TMain_Frm() = default;

void TMain_Frm::createToolbar() {
    struct Picture {
        QToolButton* button;
        const char* name;
        int size;
    };
    const Picture pictures[] = {
        {m_ui->Open_Btn, "open", 16},      {m_ui->Merge_Btn, "merge", 16},
        {m_ui->Srch_Btn, "search", 16},    {m_ui->Sort_Btn, "sort", 16},
        {m_ui->Dupe_Btn, "dupe", 16},      {m_ui->Clr_Btn, "clear", 16},
        {m_ui->Dump_Btn, "export", 16},    {m_ui->Edit_Btn, "edit", 16},
        {m_ui->Conf_Btn, "configure", 16}, {m_ui->Abt_Btn, "about", 18},
        {m_ui->Exit_Btn, "exit", 18},
    };
    for (const Picture& p : pictures) {
        SetPicture(p.button, p.name, p.size);
        // A screen reader names a picture button by its hint.
        p.button->setAccessibleName(p.button->toolTip());
    }
    // Keys that act as the buttons do, beside them.
    const struct {
        const char* keys;
        QToolButton* button;
    } shortcuts[] = {
        {"Ctrl+O", m_ui->Open_Btn}, {"Ctrl+M", m_ui->Merge_Btn},      {"Ctrl+F", m_ui->Srch_Btn},
        {"Ctrl+S", m_ui->Sort_Btn}, {"Ctrl+D", m_ui->Dupe_Btn},       {"Ctrl+L", m_ui->Clr_Btn},
        {"Ctrl+E", m_ui->Dump_Btn}, {"Ctrl+Shift+E", m_ui->Edit_Btn}, {"Ctrl+,", m_ui->Conf_Btn},
        {"F1", m_ui->Abt_Btn},      {"Ctrl+Q", m_ui->Exit_Btn},
    };
    for (const auto& s : shortcuts) {
        QToolButton* button = s.button;
        auto* shortcut = new QShortcut(QKeySequence(s.keys), this);
        // Exit is heard in every window of the program while an operation
        // runs (its progress window, its box), and asks once it is done.
        const bool exit = button == m_ui->Exit_Btn;
        if (exit) {
            shortcut->setContext(Qt::ApplicationShortcut);
        }
        connect(shortcut, &QShortcut::activated, button, [this, button, exit] {
            if ((exit && m_operationRunning) ||
                (takesInput() && (!exit || QApplication::activeWindow() == this))) {
                button->click();
            }
        });
    }
    auto guarded = [this](void (TMain_Frm::*handler)()) {
        return [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(m_ui->Open_Btn, &QToolButton::clicked, this, guarded(&TMain_Frm::Open_BtnClick));
    connect(m_ui->Merge_Btn, &QToolButton::clicked, this, guarded(&TMain_Frm::Merge_BtnClick));
    connect(m_ui->Srch_Btn, &QToolButton::clicked, this, guarded(&TMain_Frm::Srch_BtnClick));
    connect(m_ui->Sort_Btn, &QToolButton::clicked, this, guarded(&TMain_Frm::Sort_BtnClick));
    connect(m_ui->Dupe_Btn, &QToolButton::clicked, this, guarded(&TMain_Frm::Dupe_BtnClick));
    connect(m_ui->Clr_Btn, &QToolButton::clicked, this, guarded(&TMain_Frm::Clr_BtnClick));
    connect(m_ui->Dump_Btn, &QToolButton::clicked, this, guarded(&TMain_Frm::Dump_BtnClick));
    connect(m_ui->Edit_Btn, &QToolButton::clicked, this, guarded(&TMain_Frm::Edit_BtnClick));
    connect(m_ui->Conf_Btn, &QToolButton::clicked, this, guarded(&TMain_Frm::Conf_BtnClick));
    connect(m_ui->Abt_Btn, &QToolButton::clicked, this, guarded(&TMain_Frm::Abt_BtnClick));
    // Exit while an operation runs is not dropped: it asks once the operation is done.
    connect(m_ui->Exit_Btn, &QToolButton::clicked, this, [this] {
        if (m_operationRunning) {
            m_exitAskedMeanwhile = true;
            return;
        }
        runGuarded([this] { Exit_BtnClick(); });
    });
}

// Enter presses a focused toolbar button, as Space does.
void TMain_Frm::keyPressEvent(QKeyEvent* event) {
    auto* button = qobject_cast<QToolButton*>(focusWidget());
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && button != nullptr &&
        button->parentWidget() == this &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        button->animateClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMain_Frm::createStatusBar() {
    QStatusBar* status = m_ui->Status;
    QFont bold = status->font();
    bold.setBold(true);
    status->setFont(bold);
    status->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(status);
        m_panels[i]->setObjectName(QString("Status_Panel%1").arg(i));
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        m_panels[i]->setFont(bold);
        status->addWidget(m_panels[i]);
    }
    // The activity panel is as wide as its longest text in the font it has
    // (50 pixels at least); the file's panel takes 400 pixels of the rest.
    int activity = 50;
    const QFontMetrics metrics(bold);
    for (const char* text : {"Idle", "Sorting...", "De-Duping...", "Searching...", "Exporting...",
                             "Merging Files..."}) {
        activity =
            std::max(activity, metrics.horizontalAdvance(text) + 2 * m_panels[1]->frameWidth() +
                                   metrics.averageCharWidth());
    }
    m_panels[1]->setFixedWidth(activity);
    m_panels[0]->setFixedWidth(std::min(400, width() - activity - 12));
    m_panels[1]->setText("Idle");
}

void TMain_Frm::showFileName(const QString& shown) {
    // A name too long for the panel loses its middle; the hint holds it whole.
    m_fileNameShown = shown;
    const int room = m_panels[0]->contentsRect().width() - 2 * m_panels[0]->margin() - 4;
    m_panels[0]->setText(m_panels[0]->fontMetrics().elidedText(shown, Qt::ElideMiddle, room));
    m_panels[0]->setToolTip(shown);
}

QString TMain_Frm::panelText(int panel) const {
    return panel == 0 && !m_exitingShown ? m_fileNameShown : m_panels[panel]->text();
}

ResultsWindow* TMain_Frm::results() const {
    return m_ui->Scr;
}

// --- Start-up and settings -------------------------------------------------

void TMain_Frm::FormCreate(const QStringList& arguments) {
    m_startupAction = StartupAction::None;
    if (!arguments.isEmpty()) {
        m_commandSwitch = arguments.first();
        m_unattended = true;
    } else {
        m_unattended = false;
    }
    setWindowTitle(LocalText(std::string(kAppTitle) + " " + VersionText()));
    m_iniFile.emplace(JoinPath(m_programDir, kSettingsFileName));
}

void TMain_Frm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring the window from minimised is no new showing of it.
    if (event->spontaneous() || m_inFormShow) {
        return;
    }
    m_inFormShow = true;
    // On a screen the window is on it, painted, before the start-up's work and
    // boxes: a box stands over its own window, not over whatever is there.
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal") {
        startUp();
    } else {
        QTimer::singleShot(0, this, [this] {
            PaintNow(this);
            startUp();
        });
    }
}

void TMain_Frm::startUp() {
    guardFailures([this] { FormShow(); });
    m_inFormShow = false;
    // A close asked for while it ran (a signal during the unattended
    // operation) takes effect now; a handler that showed the window again
    // does it itself once it ends.
    if (m_closeWhenDone && !m_operationRunning) {
        m_closeWhenDone = false;
        QuitProgram();
    }
}

void TMain_Frm::FormShow() {
    if (m_quitRequested) {
        return;
    }
    // What a settings write that was stopped left beside the file goes first
    // (an installed copy's start sees to it).
    if (!m_installed) {
        RemoveLeftovers(ResolvePath(m_iniFile->path()));
    } else if (!WriteMissingStarterSettings()) {
        return;
    }
    const int iniStatus = m_iniFile->readStatus();
    if (iniStatus == kOk) {
        m_settings = ReadSettings(*m_iniFile);
    } else {
        // A settings file that is there but cannot be read (a folder, a FIFO,
        // a file refused to us) names no backup file: said so, and then the
        // program stops as it does without settings.
        showErrorBox(
            LocalText(Format(kCannotOpenFile, m_iniFile->path()) + ": " + IoErrorText(iniStatus)));
        m_settings = Settings{};
    }

    if (!m_settings.unknownCodePage.empty()) {
        message(MessageKind::Warning, "Code Page \"" +
                                          ShownSettingValue(m_settings.unknownCodePage) +
                                          "\" In QUIPMILL.INI Is Unknown!  Using Windows-1252.");
    }
    SetTaglineCodePage(m_settings.codePage);

    if (m_settings.backupFileName.empty()) {
        message(MessageKind::Error,
                "No Backup File Specified In QUIPMILL.INI.  Unable To Continue!");
        QuitProgram();
        return;
    }
    if (!FileExists(m_settings.backupFileName)) {
        CreateMissingBackupFile();
    }
    m_useDefaultTagFile = !m_settings.tagFileName.empty();
    if (m_useDefaultTagFile) {
        TidyDefaultTagFile();
        showFileName(LocalText(UpperAZ(m_settings.tagFileName)));
        if (!FileExists(m_settings.tagFileName)) {
            message(MessageKind::Warning,
                    "Tagline File Specified In QUIPMILL.INI Can Not Be Found!");
        }
    }
    if (m_settings.editorName.empty()) {
        m_settings.editorName = std::string(kDefaultEditor);
    }
    CommandLineAction();
}

void TMain_Frm::TidyDefaultTagFile() {
    // The new files a stopped run left beside the tagline file are removed at
    // start (one with lines the tagline file lacks kept, with a warning), under
    // a writing operation's hold; while another program holds
    // it, that program's operation tidies them. The tagline file is not touched.
    try {
        const std::string tagFile = ResolvePath(m_settings.tagFileName);
        const OperationLock hold(*this, tagFile);
        TidyAfterKilledRun(tagFile, *this);
    } catch (const IoError&) {
    }
}

void TMain_Frm::CreateMissingBackupFile() {
    // A link to a missing file stays a link: the file it names is made. When
    // that file's folder is missing too, nothing can be made, and the warning
    // says why, so that it does not claim a creation that never comes.
    const std::string& backup = m_settings.backupFileName;
    const bool link = IsDanglingLink(backup);
    const std::string target = link ? ResolvePath(backup) : backup;
    if (link && !IsFolder(FolderOf(target))) {
        message(MessageKind::Warning,
                "Backup File Specified In QUIPMILL.INI Is A Link To A File Whose Folder Does "
                "Not Exist!");
        return;
    }
    message(MessageKind::Warning,
            "Backup File Specified In QUIPMILL.INI Does Not Exist!  Creating...");
    // Another program's sort deletes the old backup and then moves the
    // tagline file to its name; a backup made in between would stop it.
    // So the backup is made under a writing operation's hold, and not at
    // all while another program holds it: that operation makes the backup.
    try {
        const OperationLock hold(*this, m_settings.tagFileName);
        // It will hold the tagline file's lines: no more open than that file.
        const unsigned mode = m_settings.tagFileName.empty()
                                  ? 0600U
                                  : ModeWithoutAclOf(m_settings.tagFileName) & 0777;
        CreateEmptyFile(target, mode);  // a failure shows at the first use
    } catch (const IoError&) {
    }
}

void TMain_Frm::ParseSwitch() {
    m_startupAction = ParseSwitchText(LocalBytes(m_commandSwitch));
    if (m_startupAction == StartupAction::None) {
        m_unattended = false;
    }
}

void TMain_Frm::CommandLineAction() {
    if (m_unattended) {
        ParseSwitch();
        if (!m_unattended) {
            OpenStartFile();  // no switch: perhaps a file to work on
        }
    }
    // A signal that asked the program to end before its operation began
    // leaves the operation undone.
    if (StopSignalReceived() == 0) {
        if (m_startupAction == StartupAction::Sort) {
            SortTagFile(*this, *this, *this);
        } else if (m_startupAction == StartupAction::DeDupe) {
            DeDupeTagFile(*this, *this, *this, *this);
        }
    }
    if (m_unattended) {
        setWindowState(windowState() | Qt::WindowMinimized);
        QuitProgram();
    }
}

void TMain_Frm::QuitProgram() {
    m_iniFile.reset();
    m_quitRequested = true;
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

bool TMain_Frm::isUnattendedRun() const {
    return m_unattended && ParseSwitchText(LocalBytes(m_commandSwitch)) != StartupAction::None;
}

void TMain_Frm::watchStopSignals(int pipe) {
    if (pipe < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(pipe, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        DrainStopSignalPipe();
        StopSignalArrived();
    });
}

void TMain_Frm::StopSignalArrived() {
    // As a close by the frame: a running operation (also the unattended one
    // inside the first FormShow) goes on to its end, and the program ends then.
    // A box or a file dialog that waits is answered as Esc would answer it,
    // and so is every box after it: the handler that asked goes on by that
    // answer, never cut short, and nothing waits for a user who may be gone.
    if (m_operationRunning || m_inFormShow) {
        m_closeWhenDone = true;
        m_dialogs.closeWaitingDialogs();
        return;
    }
    QuitProgram();
}

void TMain_Frm::Exit_BtnClick() {
    if (message(MessageKind::Confirmation, "Are You Sure You Want To Quit Quipmill?") ==
        Answer::Yes) {
        QuitProgram();
    }
}

void TMain_Frm::closeEvent(QCloseEvent* event) {
    // An operation half done must finish before the program ends; the window
    // says so at once, and asks before the lines of the results window go.
    if (m_operationRunning) {
        m_closeWhenDone = true;
        m_askBeforeClosing = true;
        showExiting(true);
        event->ignore();
        return;
    }
    event->accept();
    QuitProgram();
}

// --- Toolbar -----------------------------------------------------------------

void TMain_Frm::Open_BtnClick() {
    FileDialogRequest request;
    request.title = "Open Tagline File";
    request.filter = kTagFileFilter;
    request.filterIndex = m_openFilterIndex;
    request.fileName = LocalText(m_openDialogFileName);
    request.selectionChanged = [this](const QString& path) { OpenDialogSelectionChange(path); };
    const FileDialogResult chosen = m_dialogs.openFiles(this, request);
    if (!chosen.files.isEmpty()) {
        m_openDialogFileName = AbsolutePath(LocalBytes(chosen.files.first()));
        m_openFilterIndex = chosen.filterIndex;
    }
    m_useDefaultTagFile = false;
}

void TMain_Frm::OpenDialogSelectionChange(const QString& path) {
    showFileName(LocalText(UpperAZ(LocalBytes(path))));
}

void TMain_Frm::Srch_BtnClick() {
    if (!tagFileSelected()) {
        message(MessageKind::Error, kNoTagFileSelected);
        return;
    }
    setMainEnabled(false);
    m_windows.search->show();
}

void TMain_Frm::Sort_BtnClick() {
    SortTagFile(*this, *this, *this);
}

void TMain_Frm::Dupe_BtnClick() {
    DeDupeTagFile(*this, *this, *this, *this);
}

void TMain_Frm::Clr_BtnClick() {
    clearResults();
}

void TMain_Frm::Dump_BtnClick() {
    if (resultLineCount() == 0) {
        message(MessageKind::Error, "No Taglines To Export!");
        return;
    }
    setMainEnabled(false);
    m_windows.dump->show();
}

void TMain_Frm::Conf_BtnClick() {
    m_windows.config->show();
    hide();
}

void TMain_Frm::Abt_BtnClick() {
    setMainEnabled(false);
    m_windows.about->show();
}

// --- Running handlers --------------------------------------------------------

void TMain_Frm::runGuarded(const std::function<void()>& handler) {
    // One operation at a time: a click while one runs (at one of its event
    // passes) starts nothing, so no two operations work on the files at once.
    if (m_operationRunning) {
        return;
    }
    m_operationRunning = true;
    guardFailures(handler);
    m_operationRunning = false;
    if (m_closeWhenDone) {
        m_closeWhenDone = false;
        const bool ask = std::exchange(m_askBeforeClosing, false) && resultLineCount() > 0;
        m_exitAskedMeanwhile = false;
        showExiting(false);
        if (ask) {
            runGuarded([this] { Exit_BtnClick(); });
            return;
        }
        QuitProgram();
        return;
    }
    if (std::exchange(m_exitAskedMeanwhile, false)) {
        runGuarded([this] { Exit_BtnClick(); });
    }
}

void TMain_Frm::showExiting(bool exiting) {
    m_exitingShown = exiting;
    if (exiting) {
        m_panels[0]->setText("Exiting after " + m_panels[1]->text());
    } else {
        showFileName(m_fileNameShown);
    }
}

void TMain_Frm::guardFailures(const std::function<void()>& handler) {
    QString failure;
    try {
        handler();
        flushResults();
        return;
    } catch (const std::bad_alloc&) {
        // The handler's scopes have given back what they held by now.
        failure = LocalText(IoErrorText(kNotEnoughMemory));
    } catch (const std::exception& raised) {
        failure = LocalText(raised.what());
    }
    try {
        flushResults();
    } catch (const std::bad_alloc&) {
        m_pendingResults.clear();  // no room to show them; the box must still come
    }
    showErrorBox(failure);
    // An unattended run ends after its failure instead of staying open, also
    // one that fails before its switch is parsed.
    if (isUnattendedRun()) {
        QuitProgram();
    }
}

bool TMain_Frm::boxesGoToStandardError() const {
    // Once a signal has asked the program to end, no box waits either.
    if (StopSignalReceived() != 0) {
        return true;
    }
    const QString platform = QGuiApplication::platformName();
    return m_unattended && (platform == "offscreen" || platform == "minimal");
}

void TMain_Frm::showErrorBox(const QString& text) {
    m_errorShown = true;
    const QString shown = StandardErrorText(text);
    if (boxesGoToStandardError()) {
        WriteBoxLine(kAppTitle, shown);
        return;
    }
    m_dialogs.errorBox(shown);
}

// --- What the operations ask of the window ------------------------------------

bool TMain_Frm::tagFileSelected() const {
    return !(m_openDialogFileName.empty() && !m_useDefaultTagFile);
}

std::string TMain_Frm::currentTagFile() const {
    return m_useDefaultTagFile ? m_settings.tagFileName : m_openDialogFileName;
}

}  // namespace quip

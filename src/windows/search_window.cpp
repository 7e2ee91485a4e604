// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/search_window.h"

#include <QCloseEvent>

#include <string>

#include "core/scope_exit.h"
#include "core/textlinefile.h"
#include "core/texts.h"
#include "ops/search.h"
#include "ui_search_window.h"
#include "windows/text.h"
#include "windows/window_setup.h"

namespace quip {
namespace {

// The file is read twice (counted, then searched), in pieces that stay in the
// processor's cache while they are scanned.
constexpr std::size_t kReadBuffer = 64 * 1024;

}  // namespace

TSrch_Frm::TSrch_Frm(MainWindowRoles host, QWidget* parent)
    : FormDialog(parent), m_ui(std::make_unique<Ui::TSrch_Frm>()), m_host(host) {
    m_ui->setupUi(this);
    SetUpWindow(this, {});
    m_ui->Label1->adjustSize();  // labels size themselves to their text
    m_gauge = std::make_unique<PercentGauge>(m_ui->Gauge);
    m_ui->Gauge->hide();
    m_ui->Stop_Btn->hide();
    connect(m_ui->Ok_Btn, &QPushButton::clicked, this, &TSrch_Frm::Ok_BtnClick);
    connect(m_ui->Stop_Btn, &QPushButton::clicked, this, &TSrch_Frm::Stop_BtnClick);
    connect(m_ui->Canc_Btn, &QPushButton::clicked, this, &TSrch_Frm::Canc_BtnClick);
}

TSrch_Frm::~TSrch_Frm() = default;

void TSrch_Frm::FormShow() {
    SetSearchIdle();
    // The first control of the idle look takes the focus, its text selected,
    // so that what the user types at once replaces the last search's text.
    m_ui->Srch_Edt->setFocus();
    m_ui->Srch_Edt->selectAll();
}

// Closing by the frame: in the idle look as Cancel, so the main window is not
// left disabled; during a search the window only goes out of sight, and the
// search gives the main window back at its end.
void TSrch_Frm::closeEvent(QCloseEvent* event) {
    if (!m_busy) {
        m_host.tools.setMainEnabled(true);
    }
    event->accept();
}

void TSrch_Frm::reject() {
    if (!m_busy) {
        Canc_BtnClick();
    }
}

void TSrch_Frm::Ok_BtnClick() {
    m_host.tools.runGuarded([this] { Search(); });
}

// Runs inside an event pass of the search: it must not wait for the guard the
// search holds.
void TSrch_Frm::Stop_BtnClick() {
    m_searchRunning = false;
    m_host.feedback.processEvents(EventPass::Now);
}

void TSrch_Frm::Canc_BtnClick() {
    m_host.tools.setMainEnabled(true);
    hide();
}

void TSrch_Frm::SetSearchIdle() {
    m_busy = false;
    m_gauge->reset();
    m_host.feedback.setActivity("Idle");
    m_ui->Srch_Edt->show();
    m_ui->Ok_Btn->show();
    m_ui->Canc_Btn->show();
    m_ui->Label1->show();
    m_ui->Gauge->hide();
    m_ui->Stop_Btn->hide();
}

void TSrch_Frm::SetSearchBusy() {
    m_busy = true;
    m_host.feedback.setActivity("Searching...");
    m_ui->Srch_Edt->hide();
    m_ui->Ok_Btn->hide();
    m_ui->Canc_Btn->hide();
    m_ui->Label1->hide();
    m_ui->Gauge->show();
    m_ui->Stop_Btn->show();
}

void TSrch_Frm::EndSearch() {
    SetSearchIdle();
    m_host.tools.setMainEnabled(true);
    hide();
}

void TSrch_Frm::Search() {
    SetSearchBusy();
    m_searchRunning = true;
    if (!m_host.files.tagFileSelected()) {
        m_host.feedback.message(MessageKind::Error, kNoTagFileSelected);
        SetSearchIdle();
        return;
    }

    // A raised failure ends the search as its normal end would, before the
    // error box shows: the file closed (the file's own destructor runs first),
    // the idle look, the main window given back.
    ScopeExit recovery([this] { EndSearch(); });

    const std::string tagFile = m_host.files.currentTagFile();
    // A search text holding a character the tagline file's code page has no
    // byte for occurs in no line: it is searched for as the empty text, never
    // as the "?" that would stand in for the character.
    const Settings& settings = m_host.files.settings();
    const TaglineMatcher matcher(TaglineBytesExactly(m_ui->Srch_Edt->text()).value_or(""),
                                 settings.codePage.isUtf8());
    TextLineFile file;
    file.SetReadBuffer(kReadBuffer);
    file.SetLineEnds(settings.lineEnds);
    file.Assign(tagFile);
    const std::int32_t total = file.CountLines();
    file.OpenForReading(tagFile);
    m_gauge->setMaximum(total);

    std::string_view line;
    // ReadLineView gives false once the data has ended: the end is looked at
    // before each line, as AtEndOfData would.
    while (m_searchRunning && file.ReadLineView(line)) {
        if (matcher.matches(line)) {
            m_host.results.appendResult(line);
        }
        m_gauge->step();
        m_host.feedback.processEvents(EventPass::TimeSliced);
    }
    file.Close();

    m_host.feedback.message(MessageKind::Information,
                            std::to_string(m_host.results.resultLineCount()) +
                                " Taglines Found, Out Of " + std::to_string(total));
    recovery.release();
    EndSearch();
}

}  // namespace quip

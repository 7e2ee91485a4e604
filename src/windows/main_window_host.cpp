// SPDX-License-Identifier: GPL-3.0-or-later
// The roles the main window plays for the operations it runs and the tool
// windows beside it: feedback (status, cursor, event passes, message boxes),
// the results window, the progress windows and the tool-window services.

#include <QApplication>
#include <QGuiApplication>

#include <ctime>

#include "ui_main_window.h"
#include "windows/input_refusal.h"
#include "windows/main_window.h"
#include "windows/placement.h"
#include "windows/results_window.h"
#include "windows/text.h"

namespace quip {

void TMain_Frm::setActivity(std::string_view text) {
    m_panels[1]->setText(LocalText(text));
    // A close while an operation runs keeps saying what it waits for.
    if (m_exitingShown && text != "Idle") {
        showExiting(true);
    }
}

void TMain_Frm::setBusyCursor(bool busy) {
    if (busy) {
        ++m_busyDepth;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busyDepth > 0) {
        --m_busyDepth;
        QApplication::restoreOverrideCursor();
    }
}

namespace {

// Long loops ask for the time once a line: the coarse clock (a few
// milliseconds a step) is plenty for slices of 16 ms and costs far less than
// the fine one.
std::chrono::steady_clock::time_point SliceClock() {
#ifdef CLOCK_MONOTONIC_COARSE
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0) {
        return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                                     std::chrono::nanoseconds(now.tv_nsec));
    }
#endif
    return std::chrono::steady_clock::now();
}

}  // namespace

void TMain_Frm::processEvents(EventPass pass) {
    using namespace std::chrono;
    // Long loops pass here for every line; a pass every 16 ms keeps the
    // windows alive without slowing the work down. The results window takes
    // a few microseconds a line, so a pass also comes early once many lines
    // wait for it: a click never waits behind a long batch.
    constexpr std::size_t kResultsPerPass = 4096;
    if (pass == EventPass::TimeSliced && SliceClock() - m_lastEventPass < milliseconds(16) &&
        m_pendingResults.size() < kResultsPerPass) {
        return;
    }
    flushResults();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_lastEventPass = SliceClock();
}

Answer TMain_Frm::message(MessageKind kind, std::string_view text) {
    flushResults();
    if (kind == MessageKind::Error) {
        m_errorShown = true;
    }
    const QString shown = LocalText(text);
    if (boxesGoToStandardError()) {
        WriteBoxLine(MessageCaption(kind), shown);
        return kind == MessageKind::Confirmation ? Answer::No : Answer::Ok;
    }
    return m_dialogs.message(kind, shown);
}

int TMain_Frm::resultLineCount() {
    flushResults();
    return m_ui->Scr->lineCount();
}

void TMain_Frm::appendResult(std::string_view line) {
    // An unattended run ends when its operation does and its results window is
    // never seen, so its lines are not laid out on screen.
    if (m_unattended && m_startupAction != StartupAction::None) {
        return;
    }
    m_pendingResults.emplace_back(line);
}

void TMain_Frm::flushResults() {
    if (m_pendingResults.empty()) {
        return;
    }
    m_ui->Scr->appendLines(m_pendingResults);
    m_pendingResults.clear();
}

std::vector<std::string> TMain_Frm::resultLines() {
    flushResults();
    return m_ui->Scr->lines();
}

void TMain_Frm::removeFirstResults(int count) {
    flushResults();
    m_ui->Scr->removeFirstLines(count);
}

void TMain_Frm::clearResults() {
    m_pendingResults.clear();
    m_ui->Scr->clear();
}

void TMain_Frm::setMainEnabled(bool enabled) {
    // Never drawn disabled: the buttons are never disabled, and the window
    // stays as it looks while it refuses input.
    RefuseInput(this, !enabled);
}

bool TMain_Frm::takesInput() const {
    return !RefusesInput(this);
}

void TMain_Frm::setToolWindows(const ToolWindows& windows) {
    m_windows = windows;
    for (QWidget* tool : {windows.search, windows.dump, windows.about}) {
        if (tool != nullptr) {
            SetOwner(tool, this, true);
        }
    }
    for (QWidget* progress :
         {dynamic_cast<QWidget*>(windows.sort), dynamic_cast<QWidget*>(windows.dedupe)}) {
        if (progress != nullptr) {
            SetOwner(progress, this, false);
        }
    }
}

SortProgress& TMain_Frm::sortProgress() {
    return *m_windows.sort;
}

DedupeProgress& TMain_Frm::dedupeProgress() {
    return *m_windows.dedupe;
}

}  // namespace quip

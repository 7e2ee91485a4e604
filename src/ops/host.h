// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"

namespace quip {

enum class MessageKind { Error, Warning, Information, Confirmation };
// What a message box gave: OK, Yes, No, or nothing (a Yes/No box closed by its frame).
enum class Answer { Ok, Yes, No, None };

// The progress window of the sort.
class SortProgress {
public:
    virtual ~SortProgress() = default;
    virtual void showProgress() = 0;
    virtual void setStep(std::string_view text) = 0;
    virtual void hideProgress() = 0;
};

// The progress window of the de-dupe.
class DedupeProgress {
public:
    virtual ~DedupeProgress() = default;
    virtual void showProgress() = 0;  // gauge at 0
    virtual void setMaximum(int maximum) = 0;
    virtual void step() = 0;  // one more line done
    virtual void setFound(int duplicates) = 0;
    virtual void hideProgress() = 0;
};

// The file context of an operation: which tagline file is current, the
// settings in memory, the program folder, and whether the run is unattended.
class FileContext {
public:
    virtual ~FileContext() = default;

    // The current tagline file rule: the selection check, then the resolution.
    virtual bool tagFileSelected() const = 0;
    virtual std::string currentTagFile() const = 0;
    virtual const Settings& settings() const = 0;
    virtual std::string programDir() const = 0;
    virtual bool unattended() const = 0;
};

// Which event pass an operation asks for.
enum class EventPass {
    Now,         // every pending window event, at once
    TimeSliced,  // may be skipped when the last pass is very recent: for long loops
};

// What the user sees of a running operation: status panel 1, the busy
// cursor, event passes and message boxes.
class Feedback {
public:
    virtual ~Feedback() = default;

    // Status panel 1.
    virtual void setActivity(std::string_view text) = 0;
    virtual void setBusyCursor(bool busy) = 0;
    virtual void processEvents(EventPass pass) = 0;
    virtual Answer message(MessageKind kind, std::string_view text) = 0;
};

// The results window: lines are bytes in the tagline file's code page.
class ResultLines {
public:
    virtual ~ResultLines() = default;

    virtual int resultLineCount() = 0;
    virtual void appendResult(std::string_view line) = 0;
    // Every line of the results window; and taking lines out of it.
    virtual std::vector<std::string> resultLines() = 0;
    virtual void removeFirstResults(int count) = 0;
    virtual void clearResults() = 0;
};

// The progress windows; only asked for when the run is not unattended.
class ProgressWindows {
public:
    virtual ~ProgressWindows() = default;

    virtual SortProgress& sortProgress() = 0;
    virtual DedupeProgress& dedupeProgress() = 0;
};

// The busy cursor from the start of the scope to its end, whether the
// operation ends normally or by a raised failure.
class BusyCursorScope {
public:
    explicit BusyCursorScope(Feedback& host, bool busy = true) : m_host(host), m_busy(busy) {
        if (m_busy) {
            m_host.setBusyCursor(true);
        }
    }
    ~BusyCursorScope() { end(); }
    BusyCursorScope(const BusyCursorScope&) = delete;
    BusyCursorScope& operator=(const BusyCursorScope&) = delete;
    void end() {
        if (m_busy) {
            m_busy = false;
            m_host.setBusyCursor(false);
        }
    }

private:
    Feedback& m_host;
    bool m_busy;
};

// Status panel 1 reads "Idle" again, and the cursor is normal, when the scope
// ends, whether the operation ends normally or by a raised failure.
class ActivityScope {
public:
    ActivityScope(Feedback& host, std::string_view activity, bool busy)
        : m_host(host), m_cursor(host, busy) {
        m_host.setActivity(activity);
    }
    ~ActivityScope() { end(); }
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;
    void end() {
        if (m_ended) {
            return;
        }
        m_ended = true;
        m_cursor.end();
        m_host.setActivity("Idle");
    }

private:
    Feedback& m_host;
    BusyCursorScope m_cursor;
    bool m_ended = false;
};

}  // namespace quip

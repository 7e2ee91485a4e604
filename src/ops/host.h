#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ops/settings.h"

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

// What an operation asks of the window that runs it.
class OpHost {
public:
    virtual ~OpHost() = default;

    // The current tagline file rule: the selection check, then the resolution.
    virtual bool tagFileSelected() const = 0;
    virtual std::string currentTagFile() const = 0;
    virtual const Settings& settings() const = 0;
    virtual std::string programDir() const = 0;
    virtual bool unattended() const = 0;

    // Status panel 1.
    virtual void setActivity(std::string_view text) = 0;
    virtual void setBusyCursor(bool busy) = 0;
    // A pass over the pending window events. A time-sliced pass may skip the
    // work when the last pass is very recent; long loops use it.
    virtual void processEvents(bool timeSliced = false) = 0;
    virtual Answer message(MessageKind kind, std::string_view text) = 0;

    // The results window: lines are bytes in the tagline file's code page.
    virtual int resultLineCount() = 0;
    virtual void appendResult(std::string_view line) = 0;

    // Every line of the results window, as bytes; and taking lines out of it.
    virtual std::vector<std::string> resultLines() = 0;
    virtual void removeFirstResults(int count) = 0;
    virtual void clearResults() = 0;

    // The main window is disabled while a tool window is up.
    virtual void setMainEnabled(bool enabled) = 0;
    // Runs a handler of a tool window inside the guard that turns a raised
    // failure into the standard error box. It refuses to start one while an
    // operation is running.
    virtual void runGuarded(const std::function<void()>& handler) = 0;

    // Progress windows; only used when the run is not unattended.
    virtual SortProgress& sortProgress() = 0;
    virtual DedupeProgress& dedupeProgress() = 0;
};

// The busy cursor from the start of the scope to its end, whether the
// operation ends normally or by a raised failure.
class BusyCursorScope {
public:
    explicit BusyCursorScope(OpHost& host, bool busy = true) : m_host(host), m_busy(busy) {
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
    OpHost& m_host;
    bool m_busy;
};

// Status panel 1 reads "Idle" again, and the cursor is normal, when the scope
// ends, whether the operation ends normally or by a raised failure.
class ActivityScope {
public:
    ActivityScope(OpHost& host, std::string_view activity, bool busy)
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
    OpHost& m_host;
    BusyCursorScope m_cursor;
    bool m_ended = false;
};

}  // namespace quip

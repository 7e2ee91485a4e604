// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The roles of the main window without windows, for the screen-free
// operations: it records the message boxes, the status texts and the steps
// of the progress windows, and holds a results window of plain lines.

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "ops/host.h"

// A progress window that writes down every call: "show", "step Loading...",
// "max 3", "step", "found 1", "hide".
class RecordedSortProgress : public quip::SortProgress {
public:
    std::vector<std::string> calls;
    bool shown = false;
    std::function<void(std::string_view)> onStep;  // lets a test act at a step
    void showProgress() override {
        calls.push_back("show");
        shown = true;
    }
    void setStep(std::string_view text) override {
        calls.push_back("step " + std::string(text));
        if (onStep) {
            onStep(text);
        }
    }
    void hideProgress() override {
        calls.push_back("hide");
        shown = false;
    }
};

class RecordedDedupeProgress : public quip::DedupeProgress {
public:
    std::vector<std::string> calls;
    bool shown = false;
    void showProgress() override {
        calls.push_back("show");
        shown = true;
    }
    std::function<void()> onStep;  // lets a test act while the lines are read
    void setMaximum(int maximum) override { calls.push_back("max " + std::to_string(maximum)); }
    void step() override {
        calls.push_back("step");
        if (onStep) {
            onStep();
        }
    }
    void setFound(int duplicates) override {
        calls.push_back("found " + std::to_string(duplicates));
    }
    void hideProgress() override {
        calls.push_back("hide");
        shown = false;
    }
};

class FakeHost : public quip::FileContext,
                 public quip::Feedback,
                 public quip::ResultLines,
                 public quip::ProgressWindows {
public:
    struct Box {
        quip::MessageKind kind;
        std::string text;
        std::string activity;                    // status panel 1 while the box is up
        bool busy;                               // the busy cursor while the box is up
        std::vector<std::string> progressShown;  // "sort", "de-dupe": the windows up
    };

    // FileContext
    quip::Settings settingsHeld;
    bool selected = true;
    std::string tagFile;
    std::string programFolder = ".";
    bool unattendedRun = false;
    // Feedback: the answers given to the boxes, in order; a Confirmation box
    // past the list gets No, any other box OK.
    std::vector<quip::Answer> answers;
    std::vector<Box> boxes;
    std::string activity = "Idle";
    int busyDepth = 0;
    int eventPasses = 0;
    std::function<void(int)> onEventPass;  // lets a test act at the n-th pass (from 1)
    // ResultLines
    std::vector<std::string> results;
    RecordedSortProgress sortWindow;
    RecordedDedupeProgress dedupeWindow;

    bool tagFileSelected() const override { return selected; }
    std::string currentTagFile() const override { return tagFile; }
    const quip::Settings& settings() const override { return settingsHeld; }
    std::string programDir() const override { return programFolder; }
    bool unattended() const override { return unattendedRun; }

    void setActivity(std::string_view text) override { activity = text; }
    void setBusyCursor(bool busy) override { busyDepth += busy ? 1 : -1; }
    void processEvents(quip::EventPass) override {
        ++eventPasses;
        if (onEventPass) {
            onEventPass(eventPasses);
        }
    }
    quip::Answer message(quip::MessageKind kind, std::string_view text) override {
        std::vector<std::string> shown;
        if (sortWindow.shown) {
            shown.push_back("sort");
        }
        if (dedupeWindow.shown) {
            shown.push_back("de-dupe");
        }
        boxes.push_back({kind, std::string(text), activity, busyDepth > 0, shown});
        const std::size_t asked = boxes.size() - 1;
        if (kind == quip::MessageKind::Confirmation) {
            return asked < answers.size() ? answers[asked] : quip::Answer::No;
        }
        return quip::Answer::Ok;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Box& box : boxes) {
            out.push_back(box.text);
        }
        return out;
    }

    int resultLineCount() override { return static_cast<int>(results.size()); }
    void appendResult(std::string_view line) override { results.emplace_back(line); }
    std::vector<std::string> resultLines() override { return results; }
    void removeFirstResults(int count) override {
        results.erase(results.begin(), results.begin() + count);
    }
    void clearResults() override { results.clear(); }

    quip::SortProgress& sortProgress() override { return sortWindow; }
    quip::DedupeProgress& dedupeProgress() override { return dedupeWindow; }
};

// The message of the failure an operation raised, "" when it raised none.
inline std::string Raised(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

/*
 * Answers an operation's calls from public fields, which a test sets before the call and reads
 * after it. Questions about the tagline file and the settings return those fields, message() adds
 * to boxes, and the calls on results work directly on the vector. Activity, cursor and window
 * changes are ignored. runGuarded calls the handler at once and catches nothing, so an exception
 * reaches the test.
 */
#pragma once

// An OpHost without windows, for the screen-free operations: it records the
// message boxes and holds a results window of plain lines.

#include <stdexcept>
#include <string>
#include <vector>

#include "ops/host.h"

class FakeHost : public quip::OpHost {
public:
    struct Box {
        quip::MessageKind kind;
        std::string text;
    };

    quip::Settings settingsHeld;
    bool selected = true;
    std::string tagFile;
    std::vector<Box> boxes;
    std::vector<std::string> results;

    bool tagFileSelected() const override { return selected; }
    std::string currentTagFile() const override { return tagFile; }
    const quip::Settings& settings() const override { return settingsHeld; }
    std::string programDir() const override { return "."; }
    bool unattended() const override { return false; }
    void setActivity(std::string_view) override {}
    void setBusyCursor(bool) override {}
    void processEvents(bool) override {}
    quip::Answer message(quip::MessageKind kind, std::string_view text) override {
        boxes.push_back({kind, std::string(text)});
        // A question is answered No, so an operation that asks for consent does not get it here.
        return kind == quip::MessageKind::Confirmation ? quip::Answer::No : quip::Answer::Ok;
    }
    int resultLineCount() override { return static_cast<int>(results.size()); }
    void appendResult(std::string_view line) override { results.emplace_back(line); }
    std::vector<std::string> resultLines() override { return results; }
    void removeFirstResults(int count) override {
        // count must lie between 0 and results.size(); erasing past the end is undefined.
        results.erase(results.begin(), results.begin() + count);
    }
    void clearResults() override { results.clear(); }
    void setMainEnabled(bool) override {}
    void runGuarded(const std::function<void()>& handler) override { handler(); }
    // A reference must be returned and there is no object for it, so an unexpected request fails
    // loudly.
    quip::SortProgress& sortProgress() override { throw std::logic_error("no progress window"); }
    quip::DedupeProgress& dedupeProgress() override {
        throw std::logic_error("no progress window");
    }
};

// Sorts a tagline file the way the Sort button does, without the windows: the
// real sort operation, run unattended, with a stand-in for the main window.
//
//   sort_driver TAGFILE BACKUPFILE

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "ops/host.h"
#include "ops/sort.h"

namespace {

class NoProgress : public quip::SortProgress, public quip::DedupeProgress {
public:
    void showProgress() override {}
    void setStep(std::string_view) override {}
    void hideProgress() override {}
    void setMaximum(int) override {}
    void step() override {}
    void setFound(int) override {}
};

// The main window's part: the tagline file and the backup path, nothing shown;
// a message box prints its text.
class DriverHost : public quip::OpHost {
public:
    DriverHost(std::string tagFile, std::string backupFile) : m_tagFile(std::move(tagFile)) {
        m_settings.tagFileName = m_tagFile;
        m_settings.backupFileName = std::move(backupFile);
    }
    bool messageShown = false;

    bool tagFileSelected() const override { return true; }
    std::string currentTagFile() const override { return m_tagFile; }
    const quip::Settings& settings() const override { return m_settings; }
    std::string programDir() const override { return "."; }
    bool unattended() const override { return true; }
    void setActivity(std::string_view) override {}
    void setBusyCursor(bool) override {}
    void processEvents(bool) override {}
    quip::Answer message(quip::MessageKind, std::string_view text) override {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        messageShown = true;
        return quip::Answer::Ok;
    }
    int resultLineCount() override { return 0; }
    void appendResult(std::string_view) override {}
    std::vector<std::string> resultLines() override { return {}; }
    void removeFirstResults(int) override {}
    void clearResults() override {}
    void setMainEnabled(bool) override {}
    void runGuarded(const std::function<void()>& handler) override { handler(); }
    quip::SortProgress& sortProgress() override { return m_progress; }
    quip::DedupeProgress& dedupeProgress() override { return m_progress; }

private:
    std::string m_tagFile;
    quip::Settings m_settings;
    NoProgress m_progress;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TAGFILE BACKUPFILE\n", argv[0]);
        return 2;
    }
    DriverHost host(argv[1], argv[2]);
    try {
        return quip::SortTagFile(host) == quip::SortOutcome::Sorted && !host.messageShown ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

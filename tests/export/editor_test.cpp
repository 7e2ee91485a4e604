// The Edit button hands the current tagline file to the editor as one argument.

#include <gtest/gtest.h>

#include "fake_host.h"
#include "ops/editor.h"

namespace {

// Runs the edit operation once per table row against a fake host and a launcher that starts
// nothing. The row sets whether a tagline file is selected and whether the launcher reports
// success; afterwards the error boxes the host collected and the starts the launcher recorded are
// compared with the row.
struct Start {
    std::string program, argument, folder;
};

class RecordingLauncher : public quip::Launcher {
public:
    std::vector<Start> starts;
    bool startable = true;
    bool start(const std::string& program, const std::string& argument,
               const std::string& folder) override {
        // Recorded before the result is returned, so a refused start still counts as asked: the
        // "cannot start" row expects one start and one box.
        starts.push_back({program, argument, folder});
        return startable;
    }
};

struct Case {
    const char* what;
    bool selected;
    bool startable;
    std::vector<std::string> boxes;
    bool asked;  // the launcher was asked to start the editor
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the struct's
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class EditTagFileTest : public testing::TestWithParam<Case> {};

TEST_P(EditTagFileTest, StartsTheEditorOrSaysWhy) {
    const Case& c = GetParam();
    FakeHost host;
    host.selected = c.selected;
    host.tagFile = c.selected ? "/home/me/My Tags/Quips.tag" : "";
    host.settingsHeld.editorName = "/usr/bin/My Editor";
    RecordingLauncher launcher;
    launcher.startable = c.startable;

    quip::EditTagFile(host, host, launcher);

    std::vector<std::string> texts;
    for (const auto& box : host.boxes) {
        EXPECT_EQ(box.kind, quip::MessageKind::Error);
        texts.push_back(box.text);
    }
    // Compares the whole list, so an extra box fails too; an empty list means no box.
    EXPECT_EQ(texts, c.boxes);
    if (c.asked) {
        // ASSERT, not EXPECT: starts[0] below must not be read when nothing was recorded.
        ASSERT_EQ(launcher.starts.size(), 1u);
        // The path is the whole argument, blanks and case as they are; "" is
        // this program's own folder.
        EXPECT_EQ(launcher.starts[0].program, "/usr/bin/My Editor");
        EXPECT_EQ(launcher.starts[0].argument, "/home/me/My Tags/Quips.tag");
        EXPECT_EQ(launcher.starts[0].folder, "");
    } else {
        EXPECT_TRUE(launcher.starts.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditTagFileTest,
    testing::Values(
        Case{"started", true, true, {}, true},
        Case{"no file", false, true, {"No Tagline File Selected!"}, false},
        Case{"cannot start", true, false, {"Unable To Start The External Editor!"}, true}),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name = info.param.what;
        // Test names may not hold blanks: "cannot start" becomes "cannot_start".
        for (char& ch : name) {
            ch = ch == ' ' ? '_' : ch;
        }
        return name;
    });

}  // namespace

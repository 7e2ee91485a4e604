// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit button hands the current tagline file to the editor as one
// argument, after the words of the editor setting, split as a shell would
// split them but never run through one.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fake_host.h"
#include "ops/editor.h"
#include "tempdir.h"

namespace {

struct Start {
    std::vector<std::string> command;
    std::string folder;
};

class RecordingLauncher : public quip::Launcher {
public:
    std::vector<Start> starts;
    bool startable = true;
    bool start(const std::vector<std::string>& command, const std::string& folder) override {
        starts.push_back({command, folder});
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

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class EditTagFileTest : public testing::TestWithParam<Case> {};

TEST_P(EditTagFileTest, StartsTheEditorOrSaysWhy) {
    const Case& c = GetParam();
    FakeHost host;
    host.selected = c.selected;
    host.tagFile = c.selected ? "/home/me/My Tags/Quips.tag" : "";
    host.settingsHeld.editorName = "gvim -f";
    RecordingLauncher launcher;
    launcher.startable = c.startable;

    quip::EditTagFile(host, host, launcher);

    std::vector<std::string> texts;
    for (const auto& box : host.boxes) {
        EXPECT_EQ(box.kind, quip::MessageKind::Error);
        texts.push_back(box.text);
    }
    EXPECT_EQ(texts, c.boxes);
    if (c.asked) {
        ASSERT_EQ(launcher.starts.size(), 1u);
        // The path is the whole last argument, blanks and case as they are;
        // "" is this program's own folder.
        EXPECT_EQ(launcher.starts[0].command,
                  (std::vector<std::string>{"gvim", "-f", "/home/me/My Tags/Quips.tag"}));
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
        for (char& ch : name) {
            ch = ch == ' ' ? '_' : ch;
        }
        return name;
    });

// The settings people write, word by word; nothing is expanded, and what a
// shell would run (a ; or a $) stays part of a word.
TEST(EditorCommand, SplitsAsAShellWouldWithoutRunningOne) {
    TempDir dir;
    const std::string spaced = dir.file("My Editor");
    WriteBytes(spaced, "#!/bin/sh\n");
    ::chmod(spaced.c_str(), 0755);
    const struct {
        std::string setting;
        std::vector<std::string> words;
    } cases[] = {
        {"xdg-open", {"xdg-open"}},
        {"xterm -e nano", {"xterm", "-e", "nano"}},
        {"code --wait", {"code", "--wait"}},
        {"  gvim\t -f  ", {"gvim", "-f"}},
        {spaced, {spaced}},  // an existing program whose path holds blanks
        {"'/opt/My Editor/ed' -x", {"/opt/My Editor/ed", "-x"}},
        {"\"/opt/My Editor/ed\" \"a \\\"b\\\" \\n\"", {"/opt/My Editor/ed", "a \"b\" \\n"}},
        {"my\\ editor", {"my editor"}},
        {"ed ''", {"ed", ""}},
        {"a\"b c\"'d e'f", {"ab cd ef"}},
        {"ed $HOME/x ~ *", {"ed", "$HOME/x", "~", "*"}},
        {"ed; rm -rf ~", {"ed;", "rm", "-rf", "~"}},
        {"ed `id` $(id)", {"ed", "`id`", "$(id)"}},
        {"", {}},
        {" \t ", {}},
        {"ed 'open", {}},
        {"ed \"open", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quip::EditorCommand(c.setting), c.words) << c.setting;
    }
}

// A setting with no word, or with a quote left open, starts nothing.
TEST(EditorCommand, NoWordsStartNothing) {
    RecordingLauncher launcher;
    EXPECT_FALSE(quip::LaunchProgram(launcher, "ed 'open", "/tmp/t.tag", ""));
    EXPECT_FALSE(quip::LaunchProgram(launcher, "   ", "/tmp/t.tag", ""));
    EXPECT_TRUE(launcher.starts.empty());
}

}  // namespace

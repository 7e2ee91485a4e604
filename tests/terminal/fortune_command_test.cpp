// SPDX-License-Identifier: GPL-3.0-or-later
// quipmill --fortune OUT [FILE]: the file it writes from the settings'
// default tagline file and code page, and its failures.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tempdir.h"
#include "terminal/terminal_commands.h"

namespace {

TEST(FortuneCommand, WritesTheDefaultTaglineFileOrFileAndFailsWithOneLine) {
    TempDir dir;
    const std::string ini = dir.file("QUIPMILL.INI");
    WriteBytes(dir.file("tags.tag"), "caf\x82\r\n");
    WriteBytes(dir.file("other.tag"), "x\n%\ny\n");
    WriteBytes(ini, "[Defaults]\r\nTagFile=" + dir.file("tags.tag") +
                        "\r\n[Preferences]\r\nCodePage=IBM437\r\n");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string text;  // the fortune file, when written
        std::string err;
    } cases[] = {
        {{"--fortune", dir.file("a")}, 0, "caf\xc3\xa9\n", ""},
        // Read by the line ends it holds; a "%" line makes no cookie.
        {{"--fortune", dir.file("b"), dir.file("other.tag")}, 0, "x\n%\ny\n", ""},
        {{"--fortune"},
         1,
         "",
         "quipmill: --fortune needs the name of the fortune file to write (--fortune OUT "
         "[FILE])\n"},
        {{"--fortune", dir.file("c"), dir.file("missing.tag")},
         1,
         "",
         "quipmill: " + dir.file("missing.tag") + ": File not found\n"},
        {{"--fortune", dir.file("d"), "x", "y"},
         1,
         "",
         "quipmill: --fortune takes one tagline file at most\n"},
    };
    for (const auto& c : cases) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        EXPECT_EQ(quip::RunTerminalCommand(c.args, ini, out, err), c.status) << c.args.size();
        EXPECT_EQ(Contents(out), "");
        EXPECT_EQ(Contents(err), c.err);
        if (c.status == 0) {
            EXPECT_EQ(ReadBytes(c.args[1]), c.text);
            EXPECT_TRUE(PathExists(c.args[1] + ".dat"));
        }
    }
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Another program saves the tagline file while an unattended /D or /S works
// on it: in place (the file emptied and written again) or by a rename (a new
// file put over the name). The other program's file stays as it saved it, byte
// for byte; the run ends with status 1 and says why; the backup is the file as
// the run read it; nothing of the run is left behind.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include "faults.h"
#include "shim_environment.h"

namespace {

using namespace faults;

enum class Save { InPlace, ByRename };

struct WriterCase {
    const char* name;
    const char* parameter;
    Save save;
};

void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.name;
}

// The names a run makes for a while: the de-dupe's Quipmill.$$$ in the
// program folder, the sort's new file and the merge's journal beside the
// tagline file.
std::vector<std::string> RunFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".quipmill-") != std::string::npos || name == "Quipmill.$$$") {
            found.push_back(name);
        }
    }
    return found;
}

// Saves text under path as the other program does.
void SaveAs(Save save, const std::string& path, const std::string& text) {
    if (save == Save::InPlace) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t put = ::write(fd, text.data() + at, text.size() - at);
            ASSERT_GT(put, 0) << std::strerror(errno);
            at += static_cast<std::size_t>(put);
        }
        ASSERT_EQ(::close(fd), 0);
    } else {
        const std::string temporary = path + ".saving";
        WriteBytes(temporary, text);
        ASSERT_EQ(::rename(temporary.c_str(), path.c_str()), 0) << std::strerror(errno);
    }
}

class OtherWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(OtherWriter, ItsFileStaysAndTheRunSaysSo) {
    const WriterCase c = GetParam();
    const bool dedupe = std::string(c.parameter) == "/D";
    TempDir root;
    const std::string prog = root.file("prog");
    const std::string data = root.file("data");
    const std::string runtime = root.file("run");
    ::mkdir(prog.c_str(), 0755);
    ::mkdir(data.c_str(), 0755);
    ::mkdir(runtime.c_str(), 0700);
    const std::string tag = data + "/tags.tag";
    const std::string bak = data + "/tags.bak";
    InstallProgram(prog);
    WriteIni(prog, tag, bak);
    const std::string original = Taglines(200000, 1, false);
    const std::string theirs = Taglines(200000, 2, false, "\r\n", 'W');
    WriteBytes(tag, original);
    WriteBytes(bak, "");

    // The other program saves once the run is past its reading: the shim
    // holds the run at a flush while it saves, the de-dupe's of its file in
    // the program folder (the second: a de-dupe sorts first), the sort's of
    // its new file beside the tagline file.
    const std::string errPath = root.file("stderr.txt");
    const pid_t pid = StartHeld(tag, "check", dedupe ? 1 : 0,
                                [&] { return StartProgram(prog, c.parameter, errPath, runtime); });
    int ended = 0;
    ASSERT_TRUE(WaitUntilHeld(pid, std::chrono::seconds(120), &ended))
        << "the run ended (status " << ended << ") before it was held at work";
    SaveAs(c.save, tag, theirs);
    ::kill(pid, SIGCONT);
    const Outcome out = FinishProgram(pid, errPath);

    EXPECT_EQ(out.status, 1) << out.stderrText;
    EXPECT_EQ(out.boxes, std::vector<std::string>{"Quipmill for Windows: The tagline file " + tag +
                                                  " was changed by another program during the "
                                                  "operation; it was left as that program saved "
                                                  "it."});
    EXPECT_TRUE(ReadBytes(tag) == theirs) << "the other program's file was not kept";
    EXPECT_TRUE(ReadBytes(bak) == original) << "the backup is not the file as the run read it";
    EXPECT_EQ(RunFiles(prog), std::vector<std::string>());
    EXPECT_EQ(RunFiles(data), std::vector<std::string>());
}

std::string CaseName(const ::testing::TestParamInfo<WriterCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(DuringARun, OtherWriter,
                         ::testing::Values(WriterCase{"DeDupeInPlace", "/D", Save::InPlace},
                                           WriterCase{"DeDupeByRename", "/D", Save::ByRename},
                                           WriterCase{"SortInPlace", "/S", Save::InPlace},
                                           WriterCase{"SortByRename", "/S", Save::ByRename}),
                         CaseName);

}  // namespace

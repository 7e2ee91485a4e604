// The program killed at random moments of /S and /D: whatever the moment, every
// line of the tagline file is still on disk, and the tagline file's name never
// stands for half a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "program_run.h"

namespace {

// A tagline file of lines that sort and de-dupe differently from their order.
std::string MakeTaglines(int count) {
    std::mt19937 rng(7);
    const char* words[] = {"tagline", "Modem", "coffee", "byte", "caf\xe9",
                           "Don't",   "co-op", "sysop",  "BUG"};
    std::string text;
    for (int i = 0; i < count; ++i) {
        int n = 3 + static_cast<int>(rng() % 8);
        for (int w = 0; w < n; ++w) {
            text += words[rng() % 9];
            text += w + 1 < n ? " " : (rng() % 3 == 0 ? "!" : ".");
        }
        text += "\r\n";
    }
    return text;
}

class Killed : public ::testing::TestWithParam<const char*> {};

TEST_P(Killed, NoLineIsLostAndNoHalfFileStands) {
    const std::string sw = GetParam();
    const std::string original = MakeTaglines(200000);
    ProgramFolder p;
    const std::string tag = p.file("tags.tag");
    const std::string bak = p.file("tags.bak");
    p.ini(tag, bak);

    // One run to its end gives the finished file and the time a run takes.
    WriteBytes(tag, original);
    WriteBytes(bak, "");
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(p.run({sw}).status, 0);
    const auto full = std::chrono::steady_clock::now() - begun;
    const std::string finished = ReadBytes(tag);
    ASSERT_NE(finished, original);
    // A de-dupe sorts first: the sorted file is a whole file on the way.
    WriteBytes(tag, original);
    ASSERT_EQ(p.run({"/S"}).status, 0);
    const std::string sorted = ReadBytes(tag);

    std::mt19937 rng(static_cast<unsigned>(sw[1]));
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(full).count());
    for (int round = 0; round < 50; ++round) {
        // New files, not rewritten ones: a run stopped after making the backup
        // leaves the backup as a second name of the tagline file.
        std::filesystem::remove(p.file("Quipmill.$$$"));
        std::filesystem::remove(tag);
        std::filesystem::remove(bak);
        WriteBytes(tag, original);
        WriteBytes(bak, "");
        const pid_t pid = p.start({sw});
        std::this_thread::sleep_for(std::chrono::microseconds(moment(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);

        const bool tagThere = PathExists(tag);
        const std::string now = tagThere ? ReadBytes(tag) : std::string();
        // The name always stands for the old file or the finished one.
        EXPECT_TRUE(tagThere) << "round " << round << ": no tagline file";
        EXPECT_TRUE(now == original || now == sorted || now == finished)
            << "round " << round << ": a half file";
        EXPECT_TRUE(now == original || ReadBytes(bak) == original)
            << "round " << round << ": lines lost";
    }
}

INSTANTIATE_TEST_SUITE_P(SortAndDeDupe, Killed, ::testing::Values("/S", "/D"));

}  // namespace

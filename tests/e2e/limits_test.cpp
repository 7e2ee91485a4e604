// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under the limits a shell can set: too little memory for the
// file, and a file size limit below the sorted file's. Each is a failure in
// the standard error box; the tagline file stays as it was. And the sort on
// many processors within about the address space it needs on one.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "program_run.h"

namespace {

// Distinct lines of about 55 bytes (2,000,000 lines: about 110 MB), written
// piece by piece.
void WriteBigTaglines(const std::string& path, int lines = 2000000) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string piece;
    for (int i = 0; i < lines; ++i) {
        piece += "Tagline number " + std::to_string((i * 7919LL) % 2000003) +
                 " of the big file, said " + std::to_string(i % 97) + " times.\r\n";
        if (piece.size() > (1u << 20)) {
            out << piece;
            piece.clear();
        }
    }
    out << piece;
}

void Limit(int resource, rlim_t bytes) {
    const rlimit limit{bytes, bytes};
    ::setrlimit(resource, &limit);
}

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    const char* sanitized = std::getenv("QUIPMILL_SANITIZED");
    return sanitized != nullptr && *sanitized != '\0';
#endif
}

TEST(Limits, TooLittleMemoryIsNotEnoughMemory) {
    if (Sanitized()) {
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
    }
    for (const char* sw : {"/S", "/D"}) {
        ProgramFolder p;
        const std::string tag = p.file("tags.tag");
        WriteBigTaglines(tag);
        const std::string original = ReadBytes(tag);
        WriteBytes(p.file("tags.bak"), "");
        p.ini(tag, p.file("tags.bak"));
        // Room for the program and its libraries, not for a file this big.
        p.inChild = [] { Limit(RLIMIT_AS, rlim_t{200} << 20); };
        RunResult r = p.run({sw});
        EXPECT_EQ(r.status, 1) << sw;
        EXPECT_EQ(r.stderrText, "Quipmill for Windows: Not enough memory.\n") << sw;
        EXPECT_TRUE(ReadBytes(tag) == original) << sw << ": the tagline file changed";
    }
}

// The first count processors this process may run on.
cpu_set_t FirstProcessors(int count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &some);
            --count;
        }
    }
    return some;
}

int ProcessorsAllowed() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    return CPU_COUNT(&allowed);
}

// The program takes one thread for each processor it may run on. Each thread
// adds no more than a small stack: the sort on many processors passes under
// 1.1 times the smallest address-space limit under which it passes on one,
// found first by halving the range of limits (to 2 %).
TEST(Limits, SortOnManyProcessorsNeedsLittleMoreMemoryThanOnOne) {
    if (Sanitized()) {
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
    }
    const int allowed = ProcessorsAllowed();
    if (allowed < 2) {
        GTEST_SKIP() << "one processor: nothing to compare";
    }
    ProgramFolder p;
    const std::string tag = p.file("tags.tag");
    WriteBigTaglines(tag, 1000000);
    WriteBytes(p.file("tags.bak"), "");
    p.ini(tag, p.file("tags.bak"));
    auto sortUnder = [&p](rlim_t limit, int processors) {
        p.inChild = [limit, processors] {
            const cpu_set_t some = FirstProcessors(processors);
            ::sched_setaffinity(0, sizeof some, &some);
            Limit(RLIMIT_AS, limit);
        };
        return p.run({"/S"});
    };
    // A sorted file sorts again with the same memory: the file is not restored.
    rlim_t fails = rlim_t{32} << 20;
    rlim_t passes = rlim_t{1} << 30;
    ASSERT_EQ(sortUnder(passes, 1).status, 0) << "no sort on one processor under 1 GB";
    while (passes - fails > passes / 50) {
        const rlim_t middle = fails + (passes - fails) / 2;
        (sortUnder(middle, 1).status == 0 ? passes : fails) = middle;
    }
    const rlim_t limit = passes + passes / 10;
    std::vector<int> rows = {2, 4, allowed};
    std::erase_if(rows, [allowed](int n) { return n > allowed; });
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int processors : rows) {
        const RunResult r = sortUnder(limit, processors);
        EXPECT_EQ(r.status, 0) << processors << " processors under " << (limit >> 20)
                               << " MB (one needs " << (passes >> 20) << " MB): " << r.stderrText;
    }
}

TEST(Limits, FileSizeLimitIsAWriteErrorNotACrash) {
    const std::string original = [] {
        std::string text;
        for (int i = 0; i < 20000; ++i) {
            text += "line " + std::to_string((i * 7919) % 20011) + " of the file\r\n";
        }
        return text;
    }();
    for (const char* sw : {"/S", "/D"}) {
        ProgramFolder p;
        const std::string tag = p.file("tags.tag");
        WriteBytes(tag, original);
        WriteBytes(p.file("tags.bak"), "");
        p.ini(tag, p.file("tags.bak"));
        // The tagline file is there already; the sorted one may not grow as large.
        p.inChild = [] { Limit(RLIMIT_FSIZE, 64 << 10); };
        RunResult r = p.run({sw});
        EXPECT_EQ(r.status, 1) << sw;
        // The backup, a copy of the file, is the first file that cannot be
        // written; the de-dupe then stops too, as it would drop lines no disk holds.
        EXPECT_EQ(r.stderrText, "Error: Error Creating Backup File!\n") << sw;
        EXPECT_TRUE(ReadBytes(tag) == original) << sw << ": the tagline file changed";
    }
}

}  // namespace

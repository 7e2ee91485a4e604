// The real program under the limits a shell can set: too little memory for the
// file, and a file size limit below the sorted file's. Each is a failure in
// the standard error box; the tagline file stays as it was.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>

#include "program_run.h"

namespace {

// About 110 MB of distinct lines, written piece by piece.
void WriteBigTaglines(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string piece;
    for (int i = 0; i < 2000000; ++i) {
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
        // written; the de-dupe then goes on and cannot write its own file.
        EXPECT_EQ(r.stderrText, std::string(sw) == "/S" ? "Error: Error Creating Backup File!\n"
                                                        : "Error: Error Creating Backup File!\n"
                                                          "Quipmill for Windows: Disk full.\n")
            << sw;
        EXPECT_TRUE(ReadBytes(tag) == original) << sw << ": the tagline file changed";
    }
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The tagline file's name while the real program sorts it: watched from
// outside over many runs it never goes away, not for a moment, and whatever
// opens it reads a whole file; traced, the sort puts its new file on disk
// before that file takes the name, and never deletes the name itself.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>

#include "../faults/faults.h"
#include "folder_watch.h"
#include "program_run.h"

namespace {

bool Sanitized() {
    const char* value = std::getenv("QUIPMILL_SANITIZED");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

// The whole file, read through one opening; false when it cannot be opened.
bool ReadWhole(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    text.clear();
    char buffer[64 * 1024];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return got == 0;
}

// Events for one name in a folder: every time it went away (deleted, or
// renamed to another name) and every time a file arrived under it by a rename
// or an exchange of names.
class NameWatch {
public:
    NameWatch(const std::string& folder, std::string name)
        : m_watch({folder}, IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO), m_name(std::move(name)) {
        watching = m_watch.watching();
    }

    void drain() {
        m_watch.drain([this](const std::string& name, std::uint32_t mask) {
            // An exchange of two names shows as a file arriving under the
            // name and, right after it, the one it replaced leaving it: the
            // name never stood empty.
            const bool exchanged = std::exchange(m_justArrived, false);
            if (name != m_name) {
                return;
            }
            if (mask & IN_DELETE || (mask & IN_MOVED_FROM && !exchanged)) {
                ++gone;
            } else if (mask & IN_MOVED_TO) {
                ++arrived;
                m_justArrived = true;
            }
        });
        overflowed = m_watch.overflowed();
    }

    bool watching = false;
    bool overflowed = false;
    int gone = 0;
    int arrived = 0;

private:
    bool m_justArrived = false;
    FolderWatch m_watch;
    std::string m_name;
};

TEST(TaglineFileName, NeverGoesAwayWhileSortsReplaceIt) {
    ProgramFolder p;
    const std::string tag = p.file("tags.tag");
    const std::string bak = p.file("tags.bak");
    p.ini(tag, bak);
    WriteBytes(tag, faults::Taglines(20000, 9, false));
    WriteBytes(bak, "");
    // Sorted once: every sort after that writes the same bytes again.
    ASSERT_EQ(p.run({"/S"}).status, 0);
    const std::string sorted = ReadBytes(tag);
    NameWatch watch(p.dir.path(), "tags.tag");
    ASSERT_TRUE(watch.watching);

    // Every opening finds the name and reads the whole file.
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::string failure;
    long reads = 0;
    std::thread reader([&] {
        std::string text;
        while (!stop.load()) {
            if (!ReadWhole(tag, text)) {
                failure =
                    "the tagline file could not be read: " + std::string(std::strerror(errno));
            } else if (text != sorted) {
                failure = "the tagline file was read as " + std::to_string(text.size()) +
                          " bytes that are not the file";
            }
            if (!failure.empty()) {
                failed.store(true);
                return;
            }
            ++reads;
        }
    });

    const int runs = Sanitized() ? 40 : 200;
    int done = 0;
    for (int run = 0; run < runs && !failed.load(); ++run) {
        const RunResult r = p.run({"/S"});
        EXPECT_EQ(r.status, 0) << "run " << run << ":\n" << r.stderrText;
        ++done;
        watch.drain();
        if (watch.gone > 0 || watch.overflowed) {
            break;
        }
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(watch.gone, 0) << "the tagline file's name went away";
    EXPECT_FALSE(watch.overflowed);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(done, runs);
    EXPECT_EQ(watch.arrived, done) << "each sort puts its file in place by one rename";
    EXPECT_GT(reads, 0);
    std::printf("%d sorts; the name went away %d times; %ld whole readings meanwhile, %s\n", done,
                watch.gone, reads, failure.empty() ? "none failed" : failure.c_str());
}

// Where strace is, or "" when it is not installed.
std::string StraceTool() {
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const std::string tool = std::string(folder) + "/strace";
        if (::access(tool.c_str(), X_OK) == 0) {
            return tool;
        }
    }
    return {};
}

// Runs the program under strace for the calls that name, link, delete and
// flush files; file descriptors are shown with the path they stand for.
int TraceProgram(ProgramFolder& p, const std::string& strace, const std::vector<std::string>& run,
                 const std::string& tracePath) {
    const std::string errPath = p.file("stderr.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
        FILE* err = std::freopen(errPath.c_str(), "w", stderr);
        (void)err;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_RUNTIME_DIR", p.dir.path().c_str(), 1);
        // The leak checker of a sanitized build cannot work under a tracer.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        std::vector<std::string> args = {
            strace, "-f",
            "-y",   "-qq",
            "-o",   tracePath,
            "-e",   "trace=fsync,fdatasync,rename,renameat,renameat2,link,linkat,unlink,unlinkat"};
        args.insert(args.end(), run.begin(), run.end());
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return WaitForChild(pid, std::chrono::seconds(120));
}

// One line of strace's output, such as
//   1234  fsync(5</folder/.tags.tag.quipmill-AbC123.tmp>) = 0
//   1234  renameat(AT_FDCWD</folder>, "a", AT_FDCWD</folder>, "b") = 0
// (the names the program gives hold no quotation marks).
struct TracedCall {
    std::string name;
    std::vector<std::string> paths;  // the quoted arguments
    std::string fdPath;              // the path strace shows for the first file descriptor
    long result = -1;
};

TracedCall ParseCall(const std::string& line) {
    TracedCall call;
    std::size_t at = line.find_first_not_of("0123456789");
    at = line.find_first_not_of(' ', at == std::string::npos ? line.size() : at);
    const std::size_t open = line.find('(', at);
    const std::size_t equals = line.rfind(") = ");
    if (at == std::string::npos || open == std::string::npos || equals == std::string::npos ||
        equals < open) {
        return call;
    }
    call.name = line.substr(at, open - at);
    const std::string args = line.substr(open + 1, equals - open - 1);
    for (std::size_t q = args.find('"'); q != std::string::npos; q = args.find('"', q)) {
        const std::size_t end = args.find('"', q + 1);
        if (end == std::string::npos) {
            break;
        }
        call.paths.push_back(args.substr(q + 1, end - q - 1));
        q = end + 1;
    }
    const std::size_t lt = args.find('<');
    const std::size_t gt = args.rfind('>');
    if (lt != std::string::npos && gt != std::string::npos && gt > lt) {
        call.fdPath = args.substr(lt + 1, gt - lt - 1);
    }
    call.result = std::strtol(line.c_str() + equals + 4, nullptr, 10);
    return call;
}

TEST(TaglineFileName, SortFlushesItsFileBeforeTheRenameAndNeverDeletesTheName) {
    const std::string strace = StraceTool();
    if (strace.empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    ProgramFolder p;
    if (TraceProgram(p, strace, {"/bin/true"}, p.file("probe.txt")) != 0) {
        GTEST_SKIP() << "strace cannot trace here (no ptrace for this process)";
    }
    const std::string folder = p.dir.path();
    const std::string tag = p.file("tags.tag");
    const std::string bak = p.file("tags.bak");
    p.ini(tag, bak);
    WriteBytes(tag, faults::Taglines(5000, 4, false));
    WriteBytes(bak, "old backup\r\n");
    ASSERT_EQ(TraceProgram(p, strace, {p.file("quipmill"), "/S"}, p.file("trace.txt")), 0)
        << ReadBytes(p.file("stderr.txt"));

    std::ifstream trace(p.file("trace.txt"));
    std::vector<std::string> flushed;  // the paths flushed so far, in order
    std::string renamedFrom;
    bool flushedBeforeRename = false;
    bool backupBeforeRename = false;
    bool folderFlushedAfter = false;
    int renames = 0;
    std::vector<std::string> deletedTag;
    std::string line;
    std::string calls;
    while (std::getline(trace, line)) {
        calls += line + "\n";
        const TracedCall call = ParseCall(line);
        if ((call.name == "fsync" || call.name == "fdatasync") && call.result == 0) {
            flushed.push_back(call.fdPath);
            if (renames > 0 && call.fdPath == folder) {
                folderFlushedAfter = true;
            }
        } else if (call.name.rfind("rename", 0) == 0 && call.paths.size() == 2 &&
                   call.paths[1] == tag) {
            ++renames;
            EXPECT_EQ(call.result, 0) << line;
            renamedFrom = call.paths[0];
            flushedBeforeRename =
                std::find(flushed.begin(), flushed.end(), renamedFrom) != flushed.end();
        } else if (call.name.rfind("rename", 0) == 0 && call.paths.size() == 2 &&
                   call.paths[1] == bak && call.result == 0) {
            // The backup, a new file of its own, takes its name before the
            // sorted file takes the tagline file's.
            backupBeforeRename = renames == 0 && std::find(flushed.begin(), flushed.end(),
                                                           call.paths[0]) != flushed.end();
        } else if (call.name.rfind("unlink", 0) == 0 && call.paths.size() == 1 &&
                   call.paths[0] == tag) {
            deletedTag.push_back(line);
        }
    }
    ASSERT_EQ(renames, 1) << "one rename onto the tagline file:\n" << calls;
    EXPECT_EQ(renamedFrom.rfind(folder + "/.tags.tag.quipmill-", 0), 0u) << renamedFrom;
    EXPECT_TRUE(flushedBeforeRename) << "the new file was not flushed before its rename:\n"
                                     << calls;
    EXPECT_TRUE(backupBeforeRename) << "the backup was not made and flushed first:\n" << calls;
    EXPECT_TRUE(folderFlushedAfter) << "the folder was not flushed after the rename:\n" << calls;
    EXPECT_EQ(deletedTag, std::vector<std::string>()) << "the tagline file's name was deleted";
    EXPECT_TRUE(ReadBytes(bak) != "old backup\r\n");
}

}  // namespace

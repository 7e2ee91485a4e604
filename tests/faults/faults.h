// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the fault suites share: tagline files whose lines the checks can tell
// apart, lines counted as multisets, a disk filled to the brim, another
// process holding a file, and the real program run in a folder of its own.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "core/errors.h"
#include "core/file.h"
#include "core/folders.h"
#include "small_disk.h"
#include "tempdir.h"

namespace faults {

// The lines of a text as the sort reads them: CR LF, a lone CR and a lone LF
// each end one line.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

// A multiset of lines.
using LineCounts = std::map<std::string, int>;

inline LineCounts Counts(const std::string& text) {
    LineCounts counts;
    for (const std::string& line : Lines(text)) {
        ++counts[line];
    }
    return counts;
}

inline LineCounts Plus(LineCounts a, const LineCounts& b) {
    for (const auto& [line, n] : b) {
        a[line] += n;
    }
    return a;
}

// True when every line of part stands in whole at least as often.
inline bool Holds(const LineCounts& whole, const LineCounts& part) {
    return std::all_of(part.begin(), part.end(), [&whole](const auto& entry) {
        auto it = whole.find(entry.first);
        return it != whole.end() && it->second >= entry.second;
    });
}

// Every line of the original is still on disk, in the tagline file or in the
// backup file, as often as it was.
inline bool NoLineLost(const std::string& original, const std::string& tagPath,
                       const std::string& backupPath) {
    const LineCounts want = Counts(original);
    return (PathExists(tagPath) && Holds(Counts(ReadBytes(tagPath)), want)) ||
           (PathExists(backupPath) && Holds(Counts(ReadBytes(backupPath)), want));
}

// count taglines, each with a number of its own after the mark (a letter):
// no two compare equal in the sort, and no line's de-dupe key lies inside
// another's, so nothing but an exact copy is a duplicate. Words carry
// apostrophes, hyphens and bytes above 7Fh. With duplicates, every tenth line
// comes again later on, never next to its first, so a de-dupe of the sorted
// file drops exactly those copies and one of the unsorted file drops none.
inline std::string Taglines(int count, unsigned seed, bool duplicates,
                            const std::string& eol = "\r\n", char mark = 'Q', int firstNumber = 0) {
    static const char* const kWords[] = {"tagline",  "Modem", "coffee", "byte",  "caf\xe9",
                                         "Don't",    "co-op", "sysop",  "BUG",   "na\xefve",
                                         "\xc6ther", "bps",   "Fido",   "reply", "zmodem"};
    std::mt19937 rng(seed);
    std::vector<int> numbers(static_cast<std::size_t>(count));
    std::iota(numbers.begin(), numbers.end(), firstNumber);
    std::shuffle(numbers.begin(), numbers.end(), rng);
    std::vector<std::string> lines;
    for (int number : numbers) {
        char head[16];
        std::snprintf(head, sizeof head, "%c%06d", mark, number);
        std::string line = head;
        const int words = 2 + static_cast<int>(rng() % 6);
        for (int w = 0; w < words; ++w) {
            line += ' ';
            line += kWords[rng() % std::size(kWords)];
        }
        line += rng() % 3 == 0 ? "!" : ".";
        lines.push_back(line);
    }
    if (duplicates) {
        const std::size_t firsts = lines.size();
        for (std::size_t i = 0; i + 2 < firsts; i += 10) {
            lines.push_back(lines[i]);
        }
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line + eol;
    }
    return text;
}

inline std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// What a case leaves at the tagline file's name: the file as it was, the
// file as a clean sort or de-dupe makes it, the file with the merge's first
// picked file or both picked files appended, or no file.
enum class Tag { Original, Sorted, Deduped, PlusA, PlusAB, Absent };

// What a case leaves at the backup's name: the backup as it was, the tagline
// file as it was, no file, or anything (left unchecked).
enum class Backup { Old, Original, Gone, Unchecked };

// A fault made in a test's scene: how it is made, how it is taken away again.
template <class Scene>
struct FaultIn {
    std::function<void(Scene&)> make;
    std::function<void(Scene&)> undo;
};

// Fills the file system that holds folder until only about leave bytes (in
// whole pages) are free, with the file "filler" in it.
inline void FillDisk(const std::string& folder, std::size_t leave) {
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) {
        return;
    }
    const std::size_t page = vfs.f_frsize;
    const std::size_t freeBytes = static_cast<std::size_t>(vfs.f_bavail) * page;
    const std::size_t leavePages = (leave + page - 1) / page;
    std::size_t want = freeBytes > leavePages * page ? freeBytes - leavePages * page : 0;
    const int fd =
        ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    const std::vector<char> zeros(64 * 1024, '\0');
    while (want > 0) {
        const ssize_t put = ::write(fd, zeros.data(), std::min(want, zeros.size()));
        if (put <= 0) {
            break;
        }
        want -= static_cast<std::size_t>(put);
    }
    ::close(fd);
}

inline void EmptyDisk(const std::string& folder) {
    ::unlink((folder + "/filler").c_str());
}

// How another process holds a file or folder.
enum class Hold {
    Read,   // the file open for reading: others may read it, not write it
    Write,  // the file open for writing (appending, so no byte changes): nobody else may open it
    Flock,  // flock(1) holding an exclusive lock on the file while it runs
    Operation,  // another program's writing operation over the folder
};

// Another process holding a file through the program's own sharing rules,
// from construction until destruction. The file is opened here and the child
// keeps the opening (and so its lock) when this process lets go of its copy:
// the child itself does nothing but wait.
class Holder {
public:
    Holder(const std::string& path, Hold how) {
        int release[2];
        if (::pipe2(release, O_CLOEXEC) != 0) {
            return;
        }
        if (how == Hold::Flock) {
            const std::string tool = FlockTool();
            m_pid = ::fork();
            if (m_pid == 0) {
                ::dup2(release[0], 0);
                char* argv[] = {const_cast<char*>("flock"), const_cast<char*>("--exclusive"),
                                const_cast<char*>(path.c_str()), const_cast<char*>("cat"), nullptr};
                ::execv(tool.c_str(), argv);
                ::_exit(127);
            }
            ::close(release[0]);
            m_release = release[1];
            // flock(1) says nothing when it holds the lock: wait until an opening
            // meets it (a loaded machine of two processors may take its time).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!m_holding && std::chrono::steady_clock::now() < deadline) {
                quip::File probe;
                m_holding =
                    probe.open(path, quip::OpenMode::ReadExclusive) == quip::kSharingViolation;
                if (!m_holding) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            return;
        }
        quip::File file;
        quip::FolderLock folder;
        const int rc = how == Hold::Operation
                           ? folder.acquire(path)
                           : file.open(path, how == Hold::Read ? quip::OpenMode::Read
                                                               : quip::OpenMode::Append);
        if (rc != quip::kOk) {
            ::close(release[0]);
            ::close(release[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(release[1]);
            char byte;
            while (::read(release[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(release[0]);
        m_release = release[1];
        m_holding = m_pid > 0;
    }
    ~Holder() {
        if (m_release >= 0) {
            ::close(m_release);
        }
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool holding() const { return m_holding; }

    // Where flock(1) is, or "" when it is not installed.
    static std::string FlockTool() {
        for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
            const std::string tool = std::string(folder) + "/flock";
            if (::access(tool.c_str(), X_OK) == 0) {
                return tool;
            }
        }
        return {};
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_holding = false;
};

#ifdef QUIPMILL_BINARY
// The real program's executable in a program folder.
// What a command prints on standard output and standard error; "!" and its
// status first when it fails.
inline std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, got);
        }
        if (const int status = ::pclose(pipe); status != 0) {
            out = std::string("!").append(std::to_string(status)).append(" ").append(out);
        }
    }
    return out;
}

inline void InstallProgram(const std::string& folder) {
    const std::string to = folder + "/quipmill";
    std::filesystem::copy_file(QUIPMILL_BINARY, to,
                               std::filesystem::copy_options::overwrite_existing);
    ::chmod(to.c_str(), 0755);
}

inline std::uintmax_t ProgramSize() {
    return std::filesystem::file_size(QUIPMILL_BINARY);
}
#endif

// more: further sections, as they stand in the file.
inline void WriteIni(const std::string& programDir, const std::string& tagFile,
                     const std::string& backupFile, const std::string& more = "") {
    WriteBytes(programDir + "/QUIPMILL.INI", "[Defaults]\r\nTagFile=" + tagFile +
                                                 "\r\n[Backup]\r\nBackupFile=" + backupFile +
                                                 "\r\n" + more);
}

// Starts the program of a program folder with one parameter, on the offscreen
// platform, its standard error going to errPath.
inline pid_t StartProgram(const std::string& programDir, const std::string& parameter,
                          const std::string& errPath, const std::string& runtimeDir) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        FILE* err = std::freopen(errPath.c_str(), "w", stderr);
        (void)err;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        std::string program = programDir + "/quipmill";
        std::string arg = parameter;
        char* argv[] = {program.data(), arg.data(), nullptr};
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    return pid;
}

struct Outcome {
    int status = -1;                 // exit status; -1 when it had to be stopped
    std::vector<std::string> boxes;  // the boxes it wrote, one line each
    std::string stderrText;
};

// The lines of standard error that are the program's boxes: its own
// ("Error: ...", "Warning: ...") and the standard error box ("Quipmill for
// Windows: ..."); whatever else Qt may say is left out.
inline std::vector<std::string> BoxLines(const std::string& text) {
    static const char* const kCaptions[] = {
        "Error: ", "Warning: ", "Information: ", "Confirm: ", "Quipmill for Windows: "};
    std::vector<std::string> boxes;
    for (const std::string& line : Lines(text)) {
        for (const char* caption : kCaptions) {
            if (line.rfind(caption, 0) == 0) {
                boxes.push_back(line);
                break;
            }
        }
    }
    return boxes;
}

// Waits for a started program; one that does not end within the limit is stopped.
inline Outcome FinishProgram(pid_t pid, const std::string& errPath,
                             std::chrono::seconds limit = std::chrono::seconds(120)) {
    Outcome out;
    out.status = WaitForChild(pid, limit);
    out.stderrText = ReadBytes(errPath);
    out.boxes = BoxLines(out.stderrText);
    return out;
}

// Names in a folder that a writing operation makes for a while and must not
// leave: the de-dupe's Quipmill.$$$, the sort's "<tagline file>.$$$", the
// settings file's temporary.
inline std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if ((name.size() > 4 && name.compare(name.size() - 4, 4, ".$$$") == 0) ||
            name.rfind("QUIPMILL.INI.", 0) == 0 || name.find(".quipmill-") != std::string::npos) {
            found.push_back(name);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace faults

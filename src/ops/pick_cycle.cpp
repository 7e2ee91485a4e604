// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/pick_cycle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "core/errors.h"
#include "core/file_queries.h"
#include "core/paths.h"
#include "core/scope_exit.h"

namespace quip {
namespace {

std::uint64_t Mix(std::uint64_t x) {
    // splitmix64's finaliser: every bit of the input moves every bit of the output.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

constexpr char kHeader[] = "quipmill-cycle 1";

std::uint64_t KeyOf(const std::vector<std::string>& paths, std::string_view ruleText) {
    // FNV-1a over the files as resolved and the rules.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    auto add = [&hash](std::string_view text) {
        for (const char c : text) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        }
        hash = (hash ^ 0xFF) * 0x100000001B3ull;
    };
    for (const std::string& path : paths) {
        add(ResolvePath(path));
    }
    add(ruleText);
    return hash;
}

std::optional<CycleFile> IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    CycleFile file;
    file.device = st.st_dev;
    file.inode = st.st_ino;
    file.size = st.st_size;
    file.modifiedNs =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    file.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return file;
}

bool SameFile(const CycleFile& a, const CycleFile& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs;
}

[[noreturn]] void StateFailure(const std::string& what, const std::string& path, int error) {
    throw QuipError("cannot " + what + " the cycle's state " + path + ": " + std::strerror(error));
}

[[noreturn]] void Refuse(const std::string& folder, const std::string& why) {
    throw CycleStateRefused("the cycle's state is not kept in " + folder + ": " + why);
}

constexpr char kLockName[] = "cycle.lock";
constexpr char kTempPrefix[] = ".cycle-";
constexpr std::size_t kTempLetters = 6;

// A regular file of the user's: the only kind of lock or state the pick uses.
bool OwnRegularFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// What an opening of a name in the folder can meet that is no file of ours (a
// link, a FIFO without a writer, a socket, a folder, another user's file): it
// is replaced. Any other failure (a full or read-only disk) is a failure.
bool OddFileError(int error) {
    return error == ELOOP || error == EACCES || error == EPERM || error == ENXIO ||
           error == EISDIR || error == EOPNOTSUPP || error == ENODEV || error == ETXTBSY ||
           error == EWOULDBLOCK;
}

void MakeFolders(const std::string& folder) {
    std::string parent = folder.starts_with('/') ? "/" : ".";
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        struct stat st {};
        if (!part.empty() && ::stat(part.c_str(), &st) != 0) {
            // None is made in another user's folder: one that root (under
            // sudo) made in the user's home would be root's.
            struct stat above {};
            if (errno == ENOENT && ::stat(parent.c_str(), &above) == 0 &&
                above.st_uid != ::geteuid() && above.st_uid != 0) {
                Refuse(folder, parent + " is another user's folder");
            }
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                if (errno == EACCES || errno == EPERM) {
                    // Another user's folder on the way.
                    Refuse(folder, std::strerror(errno));
                }
                StateFailure("keep", folder, errno);
            }
        }
        if (!part.empty()) {
            parent = part;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
}

// The state's folder, made when missing and held open: the lock, the state
// and its temporary files are reached through it. Only a folder of the user's
// that no one else can write in (or a sticky one, in which no one else can
// remove or rename the user's files) keeps a state: in any other, anyone who
// may write there could put a state of their own in place.
int OpenStateFolder(const std::string& folder) {
    MakeFolders(folder);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) {
            Refuse(folder, std::strerror(errno));
        }
        StateFailure("keep", folder, errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        StateFailure("keep", folder, error);
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        Refuse(folder, "the folder is another user's");
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
        ::close(fd);
        Refuse(folder, "others can write in the folder");
    }
    return fd;
}

// Removes a lock file that is no regular file of the user's. One pick at a
// time does it, through a lock on the folder, and only while the file is
// still odd: a lock file another pick has just put in its place stays.
void ReplaceOddLock(int folder, const std::string& lockPath) {
    for (int tries = 0; ::flock(folder, LOCK_EX | LOCK_NB) != 0; ++tries) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || tries == 1000) {
            StateFailure("lock", lockPath, errno);
        }
        const timespec pause{0, 2000000};
        ::nanosleep(&pause, nullptr);
    }
    ScopeExit release([folder] { ::flock(folder, LOCK_UN); });
    struct stat st {};
    if (::fstatat(folder, kLockName, &st, AT_SYMLINK_NOFOLLOW) == 0 && !OwnRegularFile(st) &&
        ::unlinkat(folder, kLockName, 0) != 0 && errno != ENOENT) {
        StateFailure("replace", lockPath, errno);
    }
}

// Opens the lock file and holds it. It is opened without following a link
// and without waiting for a FIFO's other end, and used only when it is a
// regular file of the user's: anything else is replaced by a new lock file.
int HoldLock(int folder, const std::string& lockPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd =
            ::openat(folder, kLockName,
                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
        if (fd < 0 && !OddFileError(errno)) {
            StateFailure("lock", lockPath, errno);
        }
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && OwnRegularFile(st)) {
            while (::flock(fd, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    const int error = errno;
                    ::close(fd);
                    StateFailure("lock", lockPath, error);
                }
            }
            // Held, unless another pick replaced the file between the opening
            // and the lock.
            struct stat named {};
            if (::fstatat(folder, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                named.st_dev == st.st_dev && named.st_ino == st.st_ino) {
                return fd;
            }
            ::close(fd);
            continue;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        ReplaceOddLock(folder, lockPath);
    }
    StateFailure("lock", lockPath, EAGAIN);
}

bool IsTempName(std::string_view name) {
    return name.size() == sizeof kTempPrefix - 1 + kTempLetters && name.starts_with(kTempPrefix) &&
           std::all_of(name.begin() + sizeof kTempPrefix - 1, name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The temporary files (.cycle-XXXXXX) of the user's that picks stopped while
// they wrote left behind. Called with the lock held: no living pick writes
// one then.
void RemoveLeftovers(int folder) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        if (IsTempName(entry->d_name) &&
            ::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && OwnRegularFile(st)) {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// The size of the state of a cycle over this many files.
std::size_t StateSize(std::size_t files) {
    CycleState state;
    state.files.resize(files);
    return CycleStateText(state).size();
}

// A state that holds together: of these files, its first tagline and its
// position within the taglines counted, each count within its file's size (a
// tagline takes a byte at least) and at least one tagline in all.
bool SoundState(const CycleState& state, std::uint64_t key, std::size_t files) {
    if (state.key != key || state.files.size() != files) {
        return false;
    }
    std::uint64_t total = 0;
    for (const CycleFile& file : state.files) {
        if (file.size < 0 || file.taglines > static_cast<std::uint64_t>(file.size) ||
            file.taglines > ~std::uint64_t{0} - total) {
            return false;
        }
        total += file.taglines;
    }
    return total > 0 && state.first < total && state.position <= total;
}

// The state in the folder; nothing when there is none or it is no sound state
// of these files in a regular file of the user's (a new cycle then replaces it).
std::optional<CycleState> ReadState(int folder, const std::string& name, std::uint64_t key,
                                    std::size_t files) {
    const int fd =
        ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    ScopeExit closeFile([fd] { ::close(fd); });
    const std::size_t size = StateSize(files);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !OwnRegularFile(st) || st.st_size != static_cast<off_t>(size)) {
        return std::nullopt;
    }
    // One byte more than the state's size: a file that grew meanwhile is no state.
    std::string text(size + 1, '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    if (done != size) {
        return std::nullopt;
    }
    text.resize(size);
    std::optional<CycleState> state = ParseCycleState(text);
    if (state && !SoundState(*state, key, files)) {
        state.reset();
    }
    return state;
}

// A new file of the user's under a name of its own (.cycle-XXXXXX) in the folder.
int CreateTemp(int folder, std::string& name) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t bits = (std::uint64_t{random()} << 32) ^ random();
        name = kTempPrefix;
        for (std::size_t i = 0; i < kTempLetters; ++i) {
            name += kLetters[bits % (sizeof kLetters - 1)];
            bits /= sizeof kLetters - 1;
        }
        const int fd = ::openat(folder, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

void WriteState(int folder, const std::string& name, const std::string& path,
                const CycleState& state) {
    std::string temp;
    const int fd = CreateTemp(folder, temp);
    if (fd < 0) {
        StateFailure("write", path, errno);
    }
    const std::string text = CycleStateText(state);
    int error = 0;
    for (std::size_t done = 0; done < text.size() && error == 0;) {
        // Past a file size limit (SIGXFSZ ignored) this fails with EFBIG.
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno != EINTR) {
            error = errno;
        } else if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
        }
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(folder, temp.c_str(), 0);
        StateFailure("write", path, error);
    }
    ::fsync(folder);
}

void AppendHex(std::string& out, std::uint64_t value) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    out += digits;
}

}  // namespace

CycleOrder::CycleOrder(std::uint64_t n, std::uint64_t seed) : m_n(n) {
    unsigned bits = 0;
    while (bits < 64 && ((n - 1) >> bits) != 0) {
        ++bits;
    }
    m_halfBits = bits < 2 ? 1 : (bits + 1) / 2;
    std::uint64_t key = seed;
    for (std::uint64_t& k : m_keys) {
        key = Mix(key);
        k = key;
    }
}

std::uint64_t CycleOrder::scramble(std::uint64_t x) const {
    const std::uint64_t mask = m_halfBits >= 64 ? ~0ull : (1ull << m_halfBits) - 1;
    std::uint64_t left = (x >> m_halfBits) & mask;
    std::uint64_t right = x & mask;
    for (const std::uint64_t key : m_keys) {
        const std::uint64_t next = left ^ (Mix(right ^ key) & mask);
        left = right;
        right = next;
    }
    return (left << m_halfBits) | right;
}

std::uint64_t CycleOrder::at(std::uint64_t position) const {
    // The network permutes the 2^(2h) numbers; walking on from a number below
    // n until the next one below n permutes 0 .. n-1 (fewer than four steps
    // on average, since 2^(2h) < 4n).
    std::uint64_t x = position;
    do {
        x = scramble(x);
    } while (x >= m_n);
    return x;
}

std::uint64_t CycleIndex(std::uint64_t n, std::uint64_t seed, std::uint64_t first,
                         std::uint64_t position) {
    if (position == 0) {
        return first;
    }
    const std::uint64_t other = CycleOrder(n - 1, seed).at(position - 1);
    return other < first ? other : other + 1;
}

std::string CycleStateText(const CycleState& state) {
    std::string text = std::string(kHeader) + "\nkey ";
    AppendHex(text, state.key);
    text += "\nseed ";
    AppendHex(text, state.seed);
    text += "\nfirst ";
    AppendHex(text, state.first);
    text += "\nposition ";
    AppendHex(text, state.position);
    text += '\n';
    for (const CycleFile& file : state.files) {
        text += "file";
        for (const std::uint64_t value :
             {file.device, file.inode, static_cast<std::uint64_t>(file.size),
              static_cast<std::uint64_t>(file.modifiedNs),
              static_cast<std::uint64_t>(file.changedNs), file.taglines}) {
            text += ' ';
            AppendHex(text, value);
        }
        text += '\n';
    }
    return text;
}

std::optional<CycleState> ParseCycleState(std::string_view text) {
    auto nextLine = [&text]() -> std::optional<std::string_view> {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        return line;
    };
    // Fields of 16 hexadecimal digits after a word, each after one blank.
    auto fields = [](std::string_view line, std::string_view word,
                     std::size_t count) -> std::optional<std::vector<std::uint64_t>> {
        if (line.size() != word.size() + 17 * count || !line.starts_with(word)) {
            return std::nullopt;
        }
        std::vector<std::uint64_t> values;
        for (std::size_t i = 0; i < count; ++i) {
            const char* at = line.data() + word.size() + 17 * i;
            std::uint64_t value = 0;
            if (*at != ' ' || std::from_chars(at + 1, at + 17, value, 16).ptr != at + 17) {
                return std::nullopt;
            }
            values.push_back(value);
        }
        return values;
    };
    if (nextLine() != std::string_view(kHeader)) {
        return std::nullopt;
    }
    CycleState state;
    for (auto [word, field] : {std::pair<const char*, std::uint64_t*>{"key", &state.key},
                               {"seed", &state.seed},
                               {"first", &state.first},
                               {"position", &state.position}}) {
        const auto line = nextLine();
        const auto values = line ? fields(*line, word, 1) : std::nullopt;
        if (!values) {
            return std::nullopt;
        }
        *field = values->front();
    }
    while (const auto line = nextLine()) {
        const auto values = fields(*line, "file", 6);
        if (!values) {
            return std::nullopt;
        }
        const auto& v = *values;
        state.files.push_back({v[0], v[1], static_cast<std::int64_t>(v[2]),
                               static_cast<std::int64_t>(v[3]), static_cast<std::int64_t>(v[4]),
                               v[5]});
    }
    if (!text.empty()) {
        return std::nullopt;
    }
    return state;
}

std::string CycleStatePath(const std::vector<std::string>& paths, std::string_view ruleText,
                           const std::string& stateFolder) {
    std::string name = "cycle-";
    AppendHex(name, KeyOf(paths, ruleText));
    return JoinPath(stateFolder, name);
}

std::optional<PickedTagline> PickInCycle(const std::vector<std::string>& paths,
                                         const PickRules& rules, std::string_view ruleText,
                                         const std::string& stateFolder, std::uint64_t freshSeed) {
    const int folder = OpenStateFolder(stateFolder);
    ScopeExit closeFolder([folder] { ::close(folder); });
    const std::string lockPath = JoinPath(stateFolder, kLockName);
    const int lock = HoldLock(folder, lockPath);
    ScopeExit unlock([lock] { ::close(lock); });
    RemoveLeftovers(folder);

    const std::uint64_t key = KeyOf(paths, ruleText);
    const std::string statePath = CycleStatePath(paths, ruleText, stateFolder);
    const std::string stateName = statePath.substr(statePath.rfind('/') + 1);
    std::optional<CycleState> state = ReadState(folder, stateName, key, paths.size());
    // A file that changes while it is read is read again, a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (state) {
            for (std::size_t f = 0; f < paths.size(); ++f) {
                const auto now = IdentityOf(paths[f]);
                if (!now || !SameFile(*now, state->files[f])) {
                    state.reset();
                    break;
                }
            }
        }
        std::optional<PickedTagline> line;
        if (!state) {
            // A new cycle over the files as they stand: counted in the same pass
            // that picks its first tagline.
            CycleState fresh{key, freshSeed, 0, 0, {}};
            std::vector<std::optional<CycleFile>> before;
            before.reserve(paths.size());
            for (const std::string& path : paths) {
                before.push_back(IdentityOf(path));
            }
            std::vector<std::uint64_t> counts;
            line = PickAndCount(paths, rules, Mix(freshSeed ^ 0x5A5A5A5A5A5A5A5Aull), counts,
                                fresh.first);
            freshSeed = Mix(freshSeed);
            bool steady = true;
            for (std::size_t f = 0; f < paths.size(); ++f) {
                const auto after = IdentityOf(paths[f]);
                steady = steady && before[f] && after && SameFile(*before[f], *after);
                CycleFile file = after.value_or(CycleFile{});
                file.taglines = counts[f];
                fresh.files.push_back(file);
            }
            if (!steady) {
                continue;
            }
            if (!line) {
                return std::nullopt;
            }
            state = std::move(fresh);
        }
        std::uint64_t total = 0;
        for (const CycleFile& file : state->files) {
            total += file.taglines;
        }
        if (total == 0) {
            return std::nullopt;
        }
        if (state->position >= total) {
            // Every tagline has come once: a new cycle, in a new order.
            state->seed = freshSeed;
            std::mt19937_64 random(freshSeed ^ 0xA5A5A5A5A5A5A5A5ull);
            state->first = std::uniform_int_distribution<std::uint64_t>(0, total - 1)(random);
            freshSeed = Mix(freshSeed);
            state->position = 0;
        }
        if (!line) {
            std::uint64_t index = CycleIndex(total, state->seed, state->first, state->position);
            std::size_t f = 0;
            while (index >= state->files[f].taglines) {
                index -= state->files[f].taglines;
                ++f;
            }
            line.emplace(PickedTagline{f, index, {}});
            const bool there = TaglineAt(paths[f], rules, index, [&line](std::string_view bytes) {
                if (bytes.size() <= kLongestKeptTagline) {
                    line->bytes.emplace(bytes);
                }
            });
            const auto after = IdentityOf(paths[f]);
            if (!there || !after || !SameFile(*after, state->files[f])) {
                line.reset();
                state.reset();
                continue;
            }
        }
        ++state->position;
        WriteState(folder, stateName, statePath, *state);
        return line;
    }
    throw QuipError(paths.size() == 1 ? paths.front() + ": changes while it is read"
                                      : "the files change while they are read");
}

}  // namespace quip

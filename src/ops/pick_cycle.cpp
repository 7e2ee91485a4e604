// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/pick_cycle.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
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

void MakeFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            StateFailure("keep", folder, errno);
        }
        if (slash == std::string::npos) {
            break;
        }
    }
}

std::optional<CycleState> ReadState(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        StateFailure("read", path, errno);
    }
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            StateFailure("read", path, error);
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > 1 << 20) {
            break;  // no state of ours: a new cycle writes one
        }
    }
    ::close(fd);
    return ParseCycleState(text);
}

void WriteState(const std::string& folder, const std::string& path, const CycleState& state) {
    std::string temp = JoinPath(folder, ".cycle-XXXXXX");
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        StateFailure("write", path, errno);
    }
    const std::string text = CycleStateText(state);
    int error = 0;
    for (std::size_t done = 0; done < text.size() && error == 0;) {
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
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temp.c_str());
        StateFailure("write", path, error);
    }
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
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
    MakeFolders(stateFolder);
    const std::string lockPath = JoinPath(stateFolder, "cycle.lock");
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        StateFailure("lock", lockPath, errno);
    }
    ScopeExit unlock([lock] { ::close(lock); });
    while (::flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            StateFailure("lock", lockPath, errno);
        }
    }

    const std::uint64_t key = KeyOf(paths, ruleText);
    const std::string statePath = CycleStatePath(paths, ruleText, stateFolder);
    std::optional<CycleState> state = ReadState(statePath);
    if (state && (state->key != key || state->files.size() != paths.size())) {
        state.reset();
    }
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
        WriteState(stateFolder, statePath, *state);
        return line;
    }
    throw QuipError(paths.size() == 1 ? paths.front() + ": changes while it is read"
                                      : "the files change while they are read");
}

}  // namespace quip

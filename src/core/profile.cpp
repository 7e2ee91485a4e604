// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/profile.h"

#include <vector>

#include "core/errors.h"
#include "core/file.h"
#include "core/file_queries.h"
#include "core/new_file.h"
#include "core/paths.h"

namespace quip {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads the whole open file; gives kOk or the error code of the read.
int ReadAll(File& file, std::string& out) {
    out.clear();
    char buffer[16384];
    for (;;) {
        const std::int64_t got = file.read(buffer, sizeof buffer);
        if (got < 0) {
            return static_cast<int>(-got);
        }
        if (got == 0) {
            return kOk;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

// Reads the settings file for looking values up: kOk with its text, kOk with
// no text for no file at all, or the error code of a file that is there but
// gives no data. Opens only a regular file, and never waits.
int LoadForReading(const std::string& path, std::string& text) {
    text.clear();
    File file;
    const int rc = file.open(path, OpenMode::Read);
    if (rc == kFileNotFound || rc == kPathNotFound) {
        return kOk;
    }
    if (rc != kOk) {
        return rc;
    }
    const int read = ReadAll(file, text);
    if (read != kOk) {
        text.clear();
    }
    return read;
}

// The mark is no part of the first line; true when it was there.
bool DropByteOrderMark(std::string& text) {
    if (text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
        text.erase(0, kByteOrderMark.size());
        return true;
    }
    return false;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

bool Enclosed(std::string_view s) {
    return s.size() >= 2 && s.front() == '"' && s.back() == '"';
}

// The value as the reader takes it from what follows the "=".
std::string_view ValueOf(std::string_view stored) {
    std::string_view value = Trim(stored);
    return Enclosed(value) ? value.substr(1, value.size() - 2) : value;
}

// The text to store after the "=" so that ValueOf gives the value back:
// quoted when the reader would drop something of it.
std::string Stored(std::string_view value) {
    const bool quote =
        !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || Enclosed(value));
    // Appended, not "\"" + a temporary: GCC 12 warns of that falsely at -O3 (-Wrestrict).
    return quote ? std::string("\"").append(value).append("\"") : std::string(value);
}

// The section name of a "[name]" line, or nothing.
bool SectionOf(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') {
        return false;
    }
    auto close = line.find(']');
    if (close == std::string_view::npos) {
        return false;
    }
    name = Trim(line.substr(1, close - 1));
    return true;
}

// The key name of a "key=value" line, or nothing (comments, blanks).
bool KeyOf(std::string_view line, std::string_view& key) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#') {
        return false;
    }
    auto eq = t.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    key = Trim(t.substr(0, eq));
    return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The text of the file with one key set, every other line kept.
std::string WithKey(const std::string& text, std::string_view section, std::string_view key,
                    std::string_view value) {
    const std::string eol = text.find("\r\n") != std::string::npos || text.empty() ? "\r\n" : "\n";
    std::vector<std::string> lines = SplitLines(text);
    const std::string entry = std::string(key) + "=" + Stored(value);

    bool inSection = false;
    std::ptrdiff_t sectionEnd = -1;  // index after the last key line of the section
    bool done = false;
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        std::string_view name;
        if (SectionOf(lines[i], name)) {
            if (inSection) {
                break;
            }
            inSection = EqualNoCase(name, section);
            if (inSection) {
                sectionEnd = static_cast<std::ptrdiff_t>(i) + 1;
            }
            continue;
        }
        std::string_view k;
        if (inSection && KeyOf(lines[i], k)) {
            if (EqualNoCase(k, key)) {
                bool cr = !lines[i].empty() && lines[i].back() == '\r';
                lines[i] = entry + (cr ? "\r" : "");
                done = true;
            } else {
                sectionEnd = static_cast<std::ptrdiff_t>(i) + 1;
            }
        }
    }
    const std::string cr = eol == "\r\n" ? "\r" : "";
    if (!done) {
        if (sectionEnd >= 0) {
            lines.insert(lines.begin() + sectionEnd, entry + cr);
        } else {
            if (!lines.empty() && !Trim(lines.back()).empty()) {
                lines.push_back(cr);
            }
            // Appended, not "[" + a temporary: GCC 12 warns of that falsely at -O3.
            lines.push_back(std::string("[").append(section).append("]").append(cr));
            lines.push_back(entry + cr);
        }
    }
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

}  // namespace

std::string ProfileFile::read(std::string_view section, std::string_view key) const {
    std::string text;
    if (LoadForReading(m_path, text) != kOk) {
        return {};
    }
    DropByteOrderMark(text);
    // The same reading of lines as the writer's, so that a value written reads back.
    bool inSection = false;
    for (const std::string& line : SplitLines(text)) {
        std::string_view name;
        if (SectionOf(line, name)) {
            inSection = EqualNoCase(name, section);
            continue;
        }
        std::string_view k;
        if (inSection && KeyOf(line, k) && EqualNoCase(k, key)) {
            return std::string(ValueOf(std::string_view(line).substr(line.find('=') + 1)));
        }
    }
    return {};
}

int ProfileFile::readStatus() const {
    std::string text;
    return LoadForReading(m_path, text);
}

std::string StoredSettingValue(std::string_view value) {
    return Stored(value);
}

bool ProfileFile::CanStore(std::string_view value) {
    return value.find_first_of("\r\n") == std::string_view::npos;
}

void ProfileFile::write(std::string_view section, std::string_view key,
                        std::string_view value) const {
    const std::string failure = Format("Unable to write to %s", m_path);
    if (!CanStore(value)) {
        throw QuipError(failure);
    }
    // The file a link names is the one written; the link stays.
    const std::string target = ResolvePath(m_path);
    // Only a regular file is replaced, and a file no one may write stays as
    // it is.
    if (RegularFileCheck(target) != kOk || IsReadOnlyFile(target)) {
        throw QuipError(failure);
    }
    // Held for this program alone until the new file has taken its place, so
    // a file another program has open is not replaced under it.
    File current;
    std::string text;
    FileStamp version;  // no file yet: the new one must still find none
    const int opened = current.open(target, OpenMode::ReadExclusive);
    if (opened == kOk) {
        if (ReadAll(current, text) != kOk) {
            throw QuipError(failure);
        }
        version = current.stamp();
    } else if (opened != kFileNotFound) {
        throw QuipError(failure);
    }
    const bool mark = DropByteOrderMark(text);
    const std::string out =
        (mark ? std::string(kByteOrderMark) : std::string()) + WithKey(text, section, key, value);

    NewFileBeside next;
    if (next.create(target) != kOk || next.file().write(out.data(), out.size()) != kOk ||
        next.commit(version) != kOk) {
        throw QuipError(failure);
    }
}

}  // namespace quip

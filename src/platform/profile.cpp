#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"

namespace quip {
namespace {

bool ReadWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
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

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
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

bool WriteReplacing(const std::string& path, const std::string& text) {
    std::string temp = path + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        ok = put > 0;
        if (ok) {
            done += static_cast<std::size_t>(put);
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
    }
    return ok;
}

}  // namespace

std::string ProfileFile::read(std::string_view section, std::string_view key) const {
    std::string text;
    if (!ReadWholeFile(m_path, text)) {
        return {};
    }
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
            std::string_view value = Trim(std::string_view(line).substr(line.find('=') + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return std::string(value);
        }
    }
    return {};
}

void ProfileFile::write(std::string_view section, std::string_view key,
                        std::string_view value) const {
    const std::string failure = Format("Unable to write to %s", m_path);
    // A file no one may write stays as it is, as the desktop platform would keep it.
    if (IsReadOnlyFile(m_path) || IsFolder(m_path)) {
        throw QuipError(failure);
    }
    std::string text;
    if (FileExists(m_path) && !ReadWholeFile(m_path, text)) {
        throw QuipError(failure);
    }
    const std::string eol = text.find("\r\n") != std::string::npos || text.empty() ? "\r\n" : "\n";
    std::vector<std::string> lines = SplitLines(text);
    const std::string entry = std::string(key) + "=" + std::string(value);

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
            lines.push_back("[" + std::string(section) + "]" + cr);
            lines.push_back(entry + cr);
        }
    }
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += '\n';
    }
    if (!WriteReplacing(m_path, out)) {
        throw QuipError(failure);
    }
}

}  // namespace quip

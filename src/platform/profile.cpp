#include "platform/profile.h"

#include <unistd.h>

#include <algorithm>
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

// Writes the text to a temporary file of this program's own beside the file,
// then puts it in the file's place in one step. The platform's rules apply: a
// folder no one may write refuses the temporary file, and a settings file
// that another opening holds is not replaced.
bool WriteReplacing(const std::string& path, const std::string& text) {
    const std::string temp = path + "." + std::to_string(::getpid()) + ".new";
    File file;
    if (file.open(temp, OpenMode::CreateExclusive) != kOk) {
        return false;
    }
    bool ok = file.write(text.data(), text.size()) == kOk && file.sync() == kOk;
    ok = file.close() == kOk && ok;
    ok = ok && (FileExists(path) ? ReplaceFile(temp, path) : MoveFile(temp, path)) == kOk;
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

#pragma once

#include <string>
#include <string_view>

namespace quip {

// A settings file with profile-file semantics. It holds only its path: every
// read and every write goes straight to the file, nothing is cached.
// Section and key names match in any letter case; blanks around a value and
// one pair of enclosing quotes are dropped. A write replaces the value of one
// key (adding the key, and its section, when missing) and keeps every other
// line of the file as it stands; it goes through a temporary file and a
// rename, so the file on disk is always either the old or the new one.
class ProfileFile {
public:
    explicit ProfileFile(std::string path) : m_path(std::move(path)) {}

    const std::string& path() const { return m_path; }

    // The stored value; "" for a missing file, section or key.
    std::string read(std::string_view section, std::string_view key) const;
    // Raises QuipError "Unable to write to <path>" when the file cannot be written.
    void write(std::string_view section, std::string_view key, std::string_view value) const;

private:
    std::string m_path;
};

}  // namespace quip

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace quip {

// A settings file with profile-file semantics. It holds only its path: every
// read and every write goes straight to the file, nothing is cached.
// Section and key names match in any letter case; blanks around a value and
// one pair of enclosing quotes are dropped. A UTF-8 byte-order mark at the
// start of the file is no part of its first line, and a write keeps it.
//
// Only a regular file is read or written: a folder, a FIFO or a device under
// the settings file's name is never opened as data, and nothing here waits.
// A name that is a symbolic link is resolved once per write; the file it
// names is written and the link stays a link.
class ProfileFile {
public:
    explicit ProfileFile(std::string path) : m_path(std::move(path)) {}

    const std::string& path() const { return m_path; }

    // The stored value; "" for a missing file, section or key, and for a
    // file that cannot be read (see readStatus).
    std::string read(std::string_view section, std::string_view key) const;

    // Whether the settings file can be read, as start-up needs to know before
    // it takes the values: kOk for a readable regular file and for no file at
    // all (every value then reads as ""); otherwise the program's error code
    // for a file that is there but gives no data: kAccessDenied for a folder
    // or a file refused to this user, kNotRegularFile for a FIFO, a device or
    // a socket, kSharingViolation while another program holds it for itself,
    // and the read error (kReadFault, ...) for a file whose reading fails.
    int readStatus() const;

    // Whether a value can be written so that it reads back as given: it must
    // fit on one line (no CR, no LF). Blanks around it and enclosing quotes
    // are kept by quoting the value.
    static bool CanStore(std::string_view value);

    // Replaces the value of one key (adding the key, and its section, when
    // missing) and keeps every other line of the file as it stands. The new
    // text is written to a new file beside the settings file, flushed, given
    // the old file's mode (and owner and group where allowed) and renamed
    // over it, so the file on disk is always either the old or the new one.
    // Raises QuipError "Unable to write to <path>" when the file cannot be
    // written (read-only, held by another program, a folder, a FIFO or a
    // device, a full disk) and for a value CanStore refuses; nothing changes
    // then.
    void write(std::string_view section, std::string_view key, std::string_view value) const;

private:
    std::string m_path;
};

// The text a settings file holds after the "=" for value, so that it reads
// back as value: quoted when the reader would drop something of it.
std::string StoredSettingValue(std::string_view value);

}  // namespace quip

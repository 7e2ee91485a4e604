// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"
#include "core/errors.h"
#include "core/lineends.h"

struct UBreakIterator;

namespace quip {

class TaglineMatcher;

// Which lines of a tagline file may be picked, and how they are read.
struct PickRules {
    CodePage codePage;
    LineEnds lineEnds = LineEnds::CrLf;
    // Only taglines of at most this many characters as a reader sees them (a
    // letter with its accents is one), never bytes.
    std::optional<std::size_t> maxLength;
    // Only taglines the search would find for this text: bytes in the code
    // page, matched by the search's rule (an empty text matches no line).
    std::optional<std::string> match;
};

// A tagline, as the pick takes it: a line that holds something other than
// blanks, holds no control character other than a tab (and no line or
// paragraph separator), and passes the filters of the rules. A byte order
// mark is no part of a line (see WithoutByteOrderMark) and counts as a blank.
class TaglineFilter {
public:
    explicit TaglineFilter(const PickRules& rules);
    ~TaglineFilter();
    TaglineFilter(const TaglineFilter&) = delete;
    TaglineFilter& operator=(const TaglineFilter&) = delete;

    bool accepts(std::string_view line) const;

private:
    bool acceptsText(std::u16string_view text, bool& blank) const;
    std::size_t shownLength(std::u16string_view text) const;

    const CodePage m_codePage;
    const std::optional<std::size_t> m_maxLength;
    std::unique_ptr<TaglineMatcher> m_matcher;
    // Each byte's kind: for a single-byte code page every byte, for UTF-8 the
    // ASCII bytes (the rest are decoded).
    std::array<unsigned char, 256> m_kind{};
    // A single-byte code page in which every byte is one character as shown.
    bool m_bytesAreCharacters = true;
    mutable std::u16string m_text;
    mutable UBreakIterator* m_characters = nullptr;  // made at the first line that needs it
};

// The IoError of one of the files read, with its path.
class PickFileError : public IoError {
public:
    PickFileError(std::string path, int code) : IoError(code), m_path(std::move(path)) {}
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The first line of a file without the UTF-8 byte order mark an editor may
// have put before it (in every code page: no tagline begins with those bytes).
std::string_view WithoutByteOrderMark(std::string_view firstLine);

// The number of taglines of a file, read by the rules of TextLineFile in one
// pass; a PickFileError when it cannot be read, std::bad_alloc for a line longer
// than the memory there is.
std::uint64_t CountTaglines(const std::string& path, const PickRules& rules);

// Takes each line while its file is open: the view holds only for the call.
using TaglineSink = std::function<void(std::string_view)>;

// The tagline of that index (from 0, in file order), given to take; false
// when the file holds fewer.
bool TaglineAt(const std::string& path, const PickRules& rules, std::uint64_t index,
               const TaglineSink& take);
// As a copy; nothing when the file holds fewer.
std::optional<std::string> TaglineAt(const std::string& path, const PickRules& rules,
                                     std::uint64_t index);

// The longest tagline a pick keeps a copy of.
inline constexpr std::size_t kLongestKeptTagline = 64 * 1024;

// A tagline picked: its file (an index into the paths) and its index there,
// and its bytes when it was short enough to be kept (at most 64 KiB); a longer
// one is read again when it is wanted, so no line is ever held twice.
struct PickedTagline {
    std::size_t file = 0;
    std::uint64_t index = 0;
    std::optional<std::string> bytes;
};

// Gives the tagline picked to take, its bytes kept or read again from its
// file; false when the file no longer holds it.
bool WithTagline(const std::vector<std::string>& paths, const PickRules& rules,
                 const PickedTagline& picked, const TaglineSink& take);

// One tagline picked at random from the files: every tagline of all of them is
// as likely as every other, in one pass over each file (reservoir sampling).
// In the same pass the number of taglines of each file (counts) and the index
// of the one picked among all of them (picked). The same seed gives the same
// pick. Nothing when the files hold no tagline.
std::optional<PickedTagline> PickAndCount(const std::vector<std::string>& paths,
                                          const PickRules& rules, std::uint64_t seed,
                                          std::vector<std::uint64_t>& counts,
                                          std::uint64_t& picked);

// As PickAndCount, the tagline as a copy.
std::optional<std::string> PickTagline(const std::vector<std::string>& paths,
                                       const PickRules& rules, std::uint64_t seed);

}  // namespace quip

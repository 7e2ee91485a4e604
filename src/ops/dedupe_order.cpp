// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/dedupe_order.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/codepage.h"
#include "core/errors.h"
#include "core/file.h"
#include "core/file_queries.h"
#include "core/line_sort.h"
#include "core/new_file.h"
#include "core/paths.h"
#include "core/textlinefile.h"
#include "core/texts.h"
#include "ops/byte_copy.h"
#include "ops/dedupe_rules.h"
#include "ops/writing_operation.h"

namespace quip {
namespace {

// Lines laid out for the sort: each one preceded by its number in the file
// (four bytes), so that a view of it, in whatever order, tells which line it is.
class NumberedLines {
public:
    void reserve(std::size_t bytes, std::size_t lines) {
        m_bytes.reserve(bytes + lines * kNumber);
        m_ends.reserve(lines);
    }
    void add(std::string_view line) {
        const auto number = static_cast<std::uint32_t>(m_ends.size());
        m_bytes.append(reinterpret_cast<const char*>(&number), kNumber);
        m_bytes.append(line);
        m_ends.push_back(m_bytes.size());
    }
    // The lines in file order; they hold while no line is added.
    std::vector<std::string_view> views() const {
        std::vector<std::string_view> lines;
        lines.reserve(m_ends.size());
        std::size_t from = 0;
        for (const std::size_t end : m_ends) {
            lines.emplace_back(m_bytes.data() + from + kNumber, end - from - kNumber);
            from = end;
        }
        return lines;
    }
    static std::size_t numberOf(std::string_view line) {
        std::uint32_t number = 0;
        std::memcpy(&number, line.data() - kNumber, kNumber);
        return number;
    }

private:
    static constexpr std::size_t kNumber = sizeof(std::uint32_t);
    std::string m_bytes;
    std::vector<std::size_t> m_ends;
};

// The pass over numbered lines already in the sorted order.
std::vector<bool> DuplicatesOfSorted(const std::vector<std::string_view>& sorted,
                                     bool unicodeFolding) {
    const std::size_t n = sorted.size();
    std::vector<bool> dropped(n, false);
    if (n < 2) {
        return dropped;
    }
    std::string keptKey;
    std::string candidateKey;
    DedupeKeyInto(sorted[0], keptKey, unicodeFolding);
    std::size_t kept = NumberedLines::numberOf(sorted[0]);
    // In sorted order the lines lie all over memory: the next ones are asked
    // for ahead of their turn.
    constexpr std::size_t kAhead = 16;
    for (std::size_t s = 1; s < n; ++s) {
        if (s + kAhead < n) {
            __builtin_prefetch(sorted[s + kAhead].data() - sizeof(std::uint32_t));
        }
        const std::size_t candidate = NumberedLines::numberOf(sorted[s]);
        DedupeKeyInto(sorted[s], candidateKey, unicodeFolding);
        if (!IsDuplicateKey(keptKey, candidateKey)) {
            kept = candidate;
            keptKey.swap(candidateKey);
            continue;
        }
        if (candidateKey == keptKey && candidate < kept) {
            // The same key earlier in the file: that line is the one kept.
            dropped[kept] = true;
            kept = candidate;
        } else {
            dropped[candidate] = true;
        }
    }
    return dropped;
}

}  // namespace

std::vector<bool> DuplicatesInFileOrder(const std::vector<std::string_view>& lines,
                                        const std::string& locale, const SortOptions& options,
                                        bool unicodeFolding) {
    NumberedLines numbered;
    for (const std::string_view line : lines) {
        numbered.add(line);
    }
    std::vector<std::string_view> sorted = numbered.views();
    SortLinesInLocale(sorted, locale, options);
    return DuplicatesOfSorted(sorted, unicodeFolding);
}

void DeDupeHeldInFileOrder(const FileContext& context, Feedback& feedback, ResultLines& results,
                           ProgressWindows& progress, const std::string& tagFile) {
    const Settings& settings = context.settings();
    const std::string backup = CheckBeforeRewriting(context, feedback, tagFile);
    ActivityScope activity(feedback, "De-Duping...", false);
    BusyCursorScope busy(feedback);

    TextLineFile in;
    in.SetReadBuffer(std::size_t{1} << 20);
    in.SetLineEnds(settings.lineEnds);
    // Every line of the tagline file is kept or listed, also after a Ctrl-Z in it.
    in.SetCtrlZEndsData(false);
    in.OpenForReading(tagFile);
    const FileStamp expected = in.Stamp();
    // Read before the lines: a change after it shows as a changed content.
    const std::optional<std::uint64_t> content = in.HashOfContent();
    RefuseOtherWriters(tagFile);
    const LineEnds lineEnds = in.LineEndsInForce();
    const bool utf8 = settings.codePage.isUtf8();
    // A UTF-8 file's byte order mark stays the file's first bytes, whichever
    // line comes first.
    std::string_view mark;
    NumberedLines numbered;
    const auto size = static_cast<std::size_t>(std::max<std::int64_t>(expected.size, 0));
    numbered.reserve(size, size / 32);
    {
        std::string_view line;
        bool first = true;
        while (in.ReadLineView(line)) {
            if (first && utf8 && line.starts_with(kUtf8ByteOrderMark)) {
                mark = kUtf8ByteOrderMark;
                line.remove_prefix(mark.size());
            }
            first = false;
            numbered.add(line);
        }
    }
    in.Close();
    const std::vector<std::string_view> lines = numbered.views();
    if (!BackupMayBeReplaced(context, feedback, tagFile, static_cast<std::int64_t>(lines.size()),
                             backup)) {
        return;
    }
    const auto total = static_cast<std::int32_t>(
        std::min<std::size_t>(lines.size(), static_cast<std::size_t>(INT32_MAX)));

    DedupeProgressScope window(context, progress);
    window.show(total);
    window.found(0);
    feedback.processEvents(EventPass::Now);

    // The sort keys are made on other threads while the backup is written:
    // the file as it was before, as after every de-dupe.
    std::vector<std::string_view> sorted = lines;
    LineSortInLocale sort(sorted, UserCollationLocale(),
                          {.utf8 = utf8, .byteTable = settings.codePage.byteTable()});
    CopyFileChunked(tagFile, settings.backupFileName);
    sort.sort(sorted);
    const std::vector<bool> dropped = DuplicatesOfSorted(sorted, utf8);
    sorted = {};

    // The kept lines go out in pieces of about a megabyte.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    NewFileBeside replacement;
    CheckIo(replacement.create(tagFile));
    std::string out;
    out.reserve(kPiece + kPiece / 8);
    auto flush = [&] {
        if (replacement.file().write(out.data(), out.size()) != kOk) {
            throw QuipError(kStreamWriteError);
        }
        out.clear();
    };
    out.append(mark);
    const std::string_view lineEnd = LineEndBytes(lineEnds);
    std::int32_t duplicates = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (dropped[i]) {
            results.appendResult(lines[i]);
            ++duplicates;
            window.found(duplicates);
        } else {
            out.append(lines[i]);
            out.append(lineEnd);
            if (out.size() >= kPiece) {
                flush();
            }
        }
        window.step();
        feedback.processEvents(EventPass::TimeSliced);
    }
    flush();
    CommitTagFile(replacement, tagFile, expected, content);
    window.step();
    busy.end();
    ReportDuplicates(context, feedback, duplicates, total);
}

}  // namespace quip

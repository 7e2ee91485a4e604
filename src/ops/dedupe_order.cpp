#include "ops/dedupe_order.h"

#include <algorithm>
#include <cstdint>

#include "ops/dedupe.h"
#include "ops/merge.h"
#include "ops/oplock.h"
#include "ops/textlinefile.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/texts.h"

namespace quip {

std::vector<bool> DuplicatesInFileOrder(const std::vector<std::string_view>& lines,
                                        const std::string& locale, const SortOptions& options,
                                        bool unicodeFolding) {
    const std::size_t n = lines.size();
    std::vector<bool> dropped(n, false);
    if (n < 2) {
        return dropped;
    }
    // Each line gets a place of its own in one buffer, so that the sorted
    // views tell which line they are by where they point.
    std::size_t total = 0;
    for (const std::string_view line : lines) {
        total += line.size() + 1;
    }
    std::string buffer;
    buffer.reserve(total);
    std::vector<std::size_t> starts(n);
    std::vector<std::string_view> sorted(n);
    for (std::size_t i = 0; i < n; ++i) {
        starts[i] = buffer.size();
        buffer.append(lines[i]);
        buffer += '\n';
    }
    for (std::size_t i = 0; i < n; ++i) {
        sorted[i] = std::string_view(buffer.data() + starts[i], lines[i].size());
    }
    SortLinesInLocale(sorted, locale, options);
    auto indexOf = [&](std::string_view view) {
        const auto at = static_cast<std::size_t>(view.data() - buffer.data());
        return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) -
                                        starts.begin() - 1);
    };

    std::string keptKey;
    std::string candidateKey;
    DedupeKeyInto(sorted[0], keptKey, unicodeFolding);
    std::size_t kept = indexOf(sorted[0]);
    for (std::size_t s = 1; s < n; ++s) {
        const std::size_t candidate = indexOf(sorted[s]);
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

namespace {

// A file read whole by the line-file rules: its lines as views of its bytes.
struct LinesOfFile {
    std::string bytes;
    std::vector<std::string_view> lines;
};

}  // namespace

void DeDupeHeldInFileOrder(const FileContext& context, Feedback& feedback, ResultLines& results,
                           ProgressWindows& progress, const std::string& tagFile) {
    const Settings& settings = context.settings();
    TidyAfterKilledRun(tagFile);
    RequireRegularFile(tagFile);
    RefuseProgramFile(context, tagFile);
    RefuseProgramFile(context, ResolvePath(settings.backupFileName));
    ActivityScope activity(feedback, "De-Duping...", false);
    BusyCursorScope busy(feedback);

    TextLineFile in;
    in.SetReadBuffer(std::size_t{1} << 20);
    in.SetLineEnds(settings.lineEnds);
    // Every line of the tagline file is kept or listed, also after a Ctrl-Z in it.
    in.SetCtrlZEndsData(false);
    in.OpenForReading(tagFile);
    const FileStamp expected = in.Stamp();
    const LineEnds lineEnds = in.LineEndsInForce();
    LinesOfFile file;
    std::vector<std::size_t> ends;  // where each line ends in file.bytes
    {
        std::string_view line;
        while (in.ReadLineView(line)) {
            file.bytes.append(line);
            ends.push_back(file.bytes.size());
        }
    }
    in.Close();
    std::size_t from = 0;
    file.lines.reserve(ends.size());
    for (const std::size_t end : ends) {
        file.lines.emplace_back(file.bytes.data() + from, end - from);
        from = end;
    }
    const bool utf8 = settings.codePage.isUtf8();
    // A UTF-8 file's byte order mark stays the file's first bytes, whichever
    // line comes first.
    std::string_view mark;
    if (utf8 && !file.lines.empty() && file.lines.front().starts_with(kUtf8ByteOrderMark)) {
        mark = kUtf8ByteOrderMark;
        file.lines.front().remove_prefix(mark.size());
    }
    const auto total = static_cast<std::int32_t>(
        std::min<std::size_t>(file.lines.size(), static_cast<std::size_t>(INT32_MAX)));

    DedupeProgress* window = context.unattended() ? nullptr : &progress.dedupeProgress();
    struct Hide {
        DedupeProgress* shown;
        ~Hide() {
            if (shown != nullptr) {
                shown->hideProgress();
            }
        }
    } hide{window};
    if (window != nullptr) {
        window->showProgress();
        window->setMaximum(total);
        window->setFound(0);
    }
    feedback.processEvents(EventPass::Now);

    // The backup is the file as it was before, as after every de-dupe.
    CopyFileChunked(tagFile, settings.backupFileName);

    const std::vector<bool> dropped =
        DuplicatesInFileOrder(file.lines, UserCollationLocale(),
                              {.utf8 = utf8, .byteTable = settings.codePage.byteTable()}, utf8);

    std::string out;
    out.reserve(file.bytes.size() + file.lines.size() * 2);
    out.append(mark);
    const std::string_view lineEnd = LineEndBytes(lineEnds);
    std::int32_t duplicates = 0;
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        if (dropped[i]) {
            results.appendResult(file.lines[i]);
            ++duplicates;
            if (window != nullptr) {
                window->setFound(duplicates);
            }
        } else {
            out.append(file.lines[i]);
            out.append(lineEnd);
        }
        if (window != nullptr) {
            window->step();
        }
        feedback.processEvents(EventPass::TimeSliced);
    }

    NewFileBeside replacement;
    CheckIo(replacement.create(tagFile));
    if (replacement.file().write(out.data(), out.size()) != kOk) {
        throw QuipError(kStreamWriteError);
    }
    CheckTagFileReplaced(replacement.commit(expected), tagFile);
    if (window != nullptr) {
        window->step();
    }
    busy.end();
    if (!context.unattended()) {
        feedback.message(MessageKind::Information, std::to_string(duplicates) +
                                                       " Duplicates Found Out Of " +
                                                       std::to_string(total) + " Taglines.");
    }
}

}  // namespace quip

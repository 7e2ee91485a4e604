// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/dedupe.h"

#include "core/file.h"
#include "core/file_queries.h"
#include "core/file_removal.h"
#include "core/new_file.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/textlinefile.h"
#include "core/textrules.h"
#include "core/texts.h"
#include "ops/dedupe_order.h"
#include "ops/dedupe_rules.h"
#include "ops/sort.h"
#include "ops/writing_operation.h"

namespace quip {
namespace {

// The tagline file is read twice, in pieces that stay in the processor's
// cache while they are scanned.
constexpr std::size_t kReadBuffer = 64 * 1024;

}  // namespace

void DeDupeTagFile(const FileContext& context, Feedback& feedback, ResultLines& results,
                   ProgressWindows& progress) {
    if (!context.tagFileSelected()) {
        feedback.message(MessageKind::Error, kNoTagFileSelected);
        return;
    }
    // The file is named once, links resolved: a click elsewhere meanwhile
    // must not change which file is replaced.
    const std::string tagFile = ResolvePath(context.currentTagFile());
    // A device, a FIFO or a socket is refused at once, before the folders are
    // held (a tagline file in /dev would hold /dev).
    RequireRegularFile(tagFile);
    OperationLock lock(context, tagFile);
    if (context.settings().dedupeOrder == DedupeOrder::File) {
        DeDupeHeldInFileOrder(context, feedback, results, progress, tagFile);
        return;
    }
    // The temporary file is removed before it is written: a tagline file or
    // backup of that name would be lost.
    const std::string tempPath = DedupeTemporaryFile(context);
    for (const std::string& name : {tagFile, ResolvePath(context.settings().backupFileName)}) {
        if (name == tempPath) {
            throw QuipError(name +
                            " is the de-dupe's temporary file; a tagline or backup file cannot "
                            "have that name");
        }
    }
    // The sort makes the backup. Where it could not, the de-dupe stops after
    // the sort's box: the lines it drops would be on no disk.
    FileStamp sorted;
    if (SortHeldTagFile(context, feedback, progress, tagFile, &sorted) != SortOutcome::Sorted) {
        return;
    }

    ActivityScope activity(feedback, "De-Duping...", false);
    const bool utf8 = context.settings().codePage.isUtf8();
    TextLineFile in;
    in.SetReadBuffer(kReadBuffer);
    in.SetLineEnds(context.settings().lineEnds);
    // Every line of the tagline file is kept or listed, also after a Ctrl-Z in it.
    in.SetCtrlZEndsData(false);
    in.Assign(tagFile);
    // The version the de-dupe reads; the result replaces only that version.
    const FileStamp expected = sorted;
    const std::int32_t total = in.CountLines();

    in.OpenForReading(tagFile);
    if (in.Stamp() != expected) {
        throw ChangedMeanwhileError(tagFile);
    }
    // Read before the lines: a change after it shows as a changed content.
    const std::optional<std::uint64_t> content = in.HashOfContent();
    RefuseOtherWriters(tagFile);
    DedupeProgressScope window(context, progress);
    window.show(total);
    feedback.processEvents(EventPass::Now);

    // A leftover of a stopped run is removed, never written through.
    CheckIo(RemoveName(tempPath));
    // The temporary file goes on every way out unless it has taken the tagline file's place.
    ScopeExit tempFile([&tempPath] { RemoveName(tempPath); });
    TextLineFile out;
    // The de-duplicated file ends its lines as the file read does.
    out.SetLineEnds(in.LineEndsInForce());
    // It holds the tagline file's lines: made for its owner alone, it takes
    // the tagline file's look only as it takes its place.
    out.OpenNewForWriting(tempPath);
    BusyCursorScope busy(feedback);
    std::int32_t duplicates = 0;
    window.found(0);
    std::string kept;
    std::string keptKey;
    std::string candidate;
    if (!in.AtEndOfData()) {
        in.ReadLine(kept);
        out.WriteLine(kept);
        // A UTF-8 file's byte order mark is no part of its first line's text.
        std::string_view firstText = kept;
        if (utf8 && firstText.starts_with(kUtf8ByteOrderMark)) {
            firstText.remove_prefix(kUtf8ByteOrderMark.size());
        }
        DedupeKeyInto(firstText, keptKey, utf8);
        std::string candidateKey;
        while (!in.AtEndOfData()) {
            in.ReadLine(candidate);
            DedupeKeyInto(candidate, candidateKey, utf8);
            window.step();
            feedback.processEvents(EventPass::TimeSliced);
            if (IsDuplicateKey(keptKey, candidateKey)) {
                results.appendResult(candidate);
                ++duplicates;
                window.found(duplicates);
            } else {
                out.WriteLine(candidate);
                kept.swap(candidate);
                keptKey.swap(candidateKey);
            }
        }
    }
    in.Close();
    out.Close();

    std::string keptBeside;
    const int replaced = ReplaceFile(tempPath, tagFile, expected, content, &keptBeside);
    CheckTagFileReplaced(replaced, tagFile, keptBeside);
    tempFile.release();
    window.step();
    busy.end();
    ReportDuplicates(context, feedback, duplicates, total);
}

}  // namespace quip

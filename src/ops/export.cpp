// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/export.h"

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file.h"
#include "core/file_queries.h"
#include "core/paths.h"
#include "core/scope_exit.h"
#include "core/textlinefile.h"
#include "core/textrules.h"
#include "core/texts.h"

namespace quip {
namespace {

constexpr std::size_t kNumberedPart = 4;  // characters after the "." that the number replaces

void WriteHead(TextLineFile& file, bool markers) {
    file.WriteLine(kExportBanner);
    file.WriteLine("");
    if (markers) {
        file.WriteLine("[Begin Tags]");
    }
}

void WriteTail(TextLineFile& file, bool markers) {
    if (markers) {
        file.WriteLine("[End Tags]");
    }
}

std::int32_t LinesPerPart(const std::string& text) {
    const std::optional<std::int32_t> value = ParseWholeNumber(text);
    if (!value) {
        throw QuipError(Format(kNotAnInteger, text));
    }
    return *value;
}

// The names the export will write: the typed one, or every numbered one.
std::vector<std::string> NamesWritten(const ExportRequest& request, int lineCount,
                                      std::int32_t linesPerPart) {
    if (!request.split) {
        return {request.fileName};
    }
    const std::int64_t parts = linesPerPart <= 0
                                   ? (lineCount > 0 ? 1 : 0)
                                   : (std::int64_t{lineCount} + linesPerPart - 1) / linesPerPart;
    std::vector<std::string> names;
    for (std::int64_t part = 1; part <= parts; ++part) {
        names.push_back(NumberedFileName(request.fileName, std::to_string(part)));
    }
    return names;
}

// A file that no export writes over.
struct KeptFile {
    const char* what;
    FileStamp stamp;
    std::string resolved;  // for a file that does not exist yet
};

// Every name is checked before the first file is opened: an export writes
// only regular files (a FIFO or a device would hold the window), and never
// over the tagline file, its backup, the settings file or the program.
void RefuseNames(const FileContext& context, const std::vector<std::string>& names) {
    std::vector<KeptFile> kept;
    bool someMissing = false;
    auto keep = [&](const char* what, const std::string& path) {
        if (path.empty()) {
            return;
        }
        KeptFile file{what, StampOf(path), ""};
        if (!file.stamp.exists()) {
            file.resolved = ResolvePath(path);
            someMissing = true;
        }
        kept.push_back(std::move(file));
    };
    if (context.tagFileSelected()) {
        keep("the tagline file", context.currentTagFile());
    }
    keep("the tagline file's backup", context.settings().backupFileName);
    keep("Quipmill's settings file", JoinPath(context.programDir(), kSettingsFileName));
    keep("the Quipmill program itself", ExecutablePath());

    for (const std::string& name : names) {
        if (name.empty()) {
            continue;  // no file: its creation fails and says so
        }
        const FileStamp stamp = StampOf(name);
        // A name that reaches nothing is no device either.
        if (stamp.exists()) {
            RequireRegularFile(name);
        }
        const std::string resolved = !stamp.exists() && someMissing ? ResolvePath(name) : "";
        for (const KeptFile& file : kept) {
            const bool same = stamp.exists()
                                  ? file.stamp.exists() && file.stamp.device == stamp.device &&
                                        file.stamp.inode == stamp.inode
                                  : !file.stamp.exists() && file.resolved == resolved;
            if (same) {
                throw QuipError(name + " is " + file.what + "; an export never writes over it");
            }
        }
    }
}

}  // namespace

std::string NumberedFileName(std::string_view name, std::string_view number) {
    const std::size_t slash = name.rfind('/');
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    std::string result(name);
    const std::size_t dot = result.find('.', start);
    if (dot == std::string::npos) {
        if (start < result.size()) {
            result += '.';
        }
    } else {
        result.erase(dot + 1, kNumberedPart);
    }
    result += number;
    return result;
}

void ExportResults(const FileContext& context, Feedback& feedback, ResultLines& results,
                   const ExportRequest& request) {
    ActivityScope activity(feedback, "Exporting...", true);

    if (!request.split) {
        RefuseNames(context, NamesWritten(request, 0, 0));
    }
    if (FileExists(request.fileName)) {
        const Answer answer =
            feedback.message(MessageKind::Confirmation, "Export File Already Exists!  Overwrite?");
        // A box closed by its frame gave no Yes: nothing is overwritten then either.
        if (answer != Answer::Yes) {
            return;
        }
    }

    // The count is checked before the lines are taken: a wrong one writes nothing.
    const std::int32_t linesPerPart = request.split ? LinesPerPart(request.linesPerPartText) : 0;
    const std::vector<std::string> lines = results.resultLines();
    const int lineCount = static_cast<int>(lines.size());
    if (request.split) {
        RefuseNames(context, NamesWritten(request, lineCount, linesPerPart));
    }
    // The lines came from the tagline file: they end as its lines do.
    const LineEnds ends = LineEndsFor(context.settings().lineEnds,
                                      context.tagFileSelected() ? context.currentTagFile() : "");
    int part = 1;
    if (!request.split) {
        TextLineFile file;
        file.SetLineEnds(ends);
        file.OpenForWriting(request.fileName);
        WriteHead(file, request.markers);
        for (const std::string& line : lines) {
            file.WriteLine(line);
        }
        WriteTail(file, request.markers);
        file.Close();
        results.clearResults();
    } else {
        // The lines of the completed files leave the results window in one
        // step when the export ends, also when it ends by a failure: one
        // removal, not one per line or per file, keeps a long split export
        // linear. When every line went out, the window is simply emptied.
        int exported = 0;
        ScopeExit takeOut([&results, &exported, lineCount] {
            if (exported == lineCount) {
                results.clearResults();
            } else if (exported > 0) {
                results.removeFirstResults(exported);
            }
        });
        TextLineFile file;  // one handle for every part: each opening closes the last
        file.SetLineEnds(ends);
        int next = 0;
        while (next < lineCount) {
            file.OpenForWriting(NumberedFileName(request.fileName, std::to_string(part)));
            WriteHead(file, request.markers);
            // A count of 0 or less is never reached: every line goes into part 1.
            std::int32_t inPart = 0;
            do {
                file.WriteLine(lines[static_cast<std::size_t>(next)]);
                ++next;
                ++inPart;
            } while (inPart != linesPerPart && next < lineCount);
            WriteTail(file, request.markers);
            ++part;
            file.Close();
            exported = next;
        }
    }

    activity.end();
    const std::string count = std::to_string(lineCount);
    if (request.split) {
        feedback.message(MessageKind::Information,
                         count + " Taglines Exported Into " + std::to_string(part - 1) + " Files");
    } else {
        feedback.message(MessageKind::Information, count + " Taglines Exported!");
    }
}

}  // namespace quip

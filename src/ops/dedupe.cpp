#include "ops/dedupe.h"

#include <array>

#include "ops/oplock.h"
#include "ops/sort.h"
#include "ops/textlinefile.h"
#include "platform/files.h"
#include "platform/textrules.h"

namespace quip {
namespace {

constexpr std::array<bool, 256> MakeStripTable() {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view(" .,!?\"-_@'/#()^<>[]{}")) {
        table[c] = true;
    }
    return table;
}
constexpr std::array<bool, 256> kStripped = MakeStripTable();

constexpr char kTempName[] = "Quipmill.$$$";
// The tagline file is read twice, in pieces that stay in the processor's
// cache while they are scanned.
constexpr std::size_t kReadBuffer = 64 * 1024;

class ProgressScope {
public:
    explicit ProgressScope(OpHost& host) : m_host(host), m_used(!host.unattended()) {}
    ~ProgressScope() {
        if (m_shown) {
            m_host.dedupeProgress().hideProgress();
        }
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    void show(int total) {
        if (m_used) {
            m_host.dedupeProgress().showProgress();
            m_shown = true;
            m_host.dedupeProgress().setMaximum(total);
        }
    }
    void step() {
        if (m_shown) {
            m_host.dedupeProgress().step();
        }
    }
    void found(int count) {
        if (m_shown) {
            m_host.dedupeProgress().setFound(count);
        }
    }

private:
    OpHost& m_host;
    bool m_used;
    bool m_shown = false;
};

// Removes the temporary file on every way out unless it has taken the tagline file's place.
class TempFileScope {
public:
    explicit TempFileScope(std::string path) : m_path(std::move(path)) {}
    ~TempFileScope() {
        if (!m_released) {
            RemoveName(m_path);
        }
    }
    TempFileScope(const TempFileScope&) = delete;
    TempFileScope& operator=(const TempFileScope&) = delete;
    void release() { m_released = true; }

private:
    std::string m_path;
    bool m_released = false;
};

}  // namespace

std::string StripPunctuation(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (char c : line) {
        if (!kStripped[static_cast<unsigned char>(c)]) {
            out += c;
        }
    }
    return out;
}

void DedupeKeyInto(std::string_view line, std::string& key) {
    key.resize(line.size());
    std::size_t n = 0;
    for (char c : line) {
        if (!kStripped[static_cast<unsigned char>(c)]) {
            key[n++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    key.resize(n);
}

std::string DedupeKey(std::string_view line) {
    std::string key;
    DedupeKeyInto(line, key);
    return key;
}

bool IsDuplicateKey(std::string_view keptKey, std::string_view candidateKey) {
    if (candidateKey.empty()) {
        return keptKey.empty();
    }
    return keptKey.find(candidateKey) != std::string_view::npos;
}

void DeDupeTagFile(OpHost& host) {
    if (!host.tagFileSelected()) {
        host.message(MessageKind::Error, "No Tagline File Selected!");
        return;
    }
    // The file is named once, links resolved: a click elsewhere meanwhile
    // must not change which file is replaced.
    const std::string tagFile = ResolvePath(host.currentTagFile());
    OperationLock lock(host, tagFile);
    // The temporary file is removed before it is written: a tagline file or
    // backup of that name would be lost.
    const std::string tempPath = JoinPath(host.programDir(), kTempName);
    const std::string tempName = JoinPath(ResolvePath(host.programDir()), kTempName);
    for (const std::string& name : {tagFile, ResolvePath(host.settings().backupFileName)}) {
        if (name == tempName) {
            throw QuipError(name +
                            " is the de-dupe's temporary file; a tagline or backup file cannot "
                            "have that name");
        }
    }
    // After a foreseen failure of the sort the de-dupe goes on with the unsorted file.
    FileStamp sorted;
    const bool wasSorted = SortHeldTagFile(host, tagFile, &sorted) == SortOutcome::Sorted;

    ActivityScope activity(host, "De-Duping...", false);
    TextLineFile in;
    in.SetReadBuffer(kReadBuffer);
    // Every line of the tagline file is kept or listed, also after a Ctrl-Z in it.
    in.SetCtrlZEndsData(false);
    in.Assign(tagFile);
    // The version the de-dupe reads; the result replaces only that version.
    const FileStamp expected = wasSorted ? sorted : StampOf(tagFile);
    const std::int32_t total = in.CountLines();

    in.OpenForReading(tagFile);
    if (in.Stamp() != expected) {
        CheckTagFileReplaced(kChangedMeanwhile, tagFile);
    }
    ProgressScope progress(host);
    progress.show(total);
    host.processEvents();

    // A leftover of a stopped run is removed, never written through.
    CheckIo(RemoveName(tempPath));
    TempFileScope tempFile(tempPath);
    TextLineFile out;
    out.OpenNewForWriting(tempPath);
    BusyCursorScope busy(host);
    std::int32_t duplicates = 0;
    progress.found(0);
    std::string kept;
    std::string keptKey;
    std::string candidate;
    if (!in.AtEndOfData()) {
        in.ReadLine(kept);
        out.WriteLine(kept);
        DedupeKeyInto(kept, keptKey);
        std::string candidateKey;
        while (!in.AtEndOfData()) {
            in.ReadLine(candidate);
            DedupeKeyInto(candidate, candidateKey);
            progress.step();
            host.processEvents(true);
            if (IsDuplicateKey(keptKey, candidateKey)) {
                host.appendResult(candidate);
                ++duplicates;
                progress.found(duplicates);
            } else {
                out.WriteLine(candidate);
                kept.swap(candidate);
                keptKey.swap(candidateKey);
            }
        }
    }
    in.Close();
    out.Close();

    CheckTagFileReplaced(ReplaceFile(tempPath, tagFile, expected), tagFile);
    tempFile.release();
    progress.step();
    busy.end();
    if (!host.unattended()) {
        host.message(MessageKind::Information, std::to_string(duplicates) +
                                                   " Duplicates Found Out Of " +
                                                   std::to_string(total) + " Taglines.");
    }
}

}  // namespace quip

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ops/host.h"

// What both orders of the de-dupe share: the key that makes two lines
// duplicates, the temporary file's name, the progress window and the last box.
namespace quip {

// Removes blank and the punctuation marks . , ! ? " - _ @ ' / # ( ) ^ < > [ ] { }.
std::string StripPunctuation(std::string_view line);
// The comparison key of a line: without punctuation, the letters a to z upper-cased.
std::string DedupeKey(std::string_view line);
// The same, into a buffer the caller keeps (the de-dupe computes two keys a line).
// With unicodeFolding the line is UTF-8 and its case is folded as Unicode
// folds it (FoldCaseUtf8Into) in place of the a-to-z rule.
void DedupeKeyInto(std::string_view line, std::string& key, bool unicodeFolding = false);
// A candidate is a duplicate of the last kept line when its key occurs inside
// the kept line's key; an empty key is a duplicate only of an empty key.
bool IsDuplicateKey(std::string_view keptKey, std::string_view candidateKey);

// The de-dupe's temporary file in the program folder, Quipmill.$$$.
std::string DedupeTemporaryFile(const FileContext& context);
// The de-dupe's progress window, once shown, until the scope ends; never
// used when the run is unattended.
class DedupeProgressScope {
public:
    DedupeProgressScope(const FileContext& context, ProgressWindows& windows)
        : m_windows(context.unattended() ? nullptr : &windows) {}
    ~DedupeProgressScope() {
        if (m_shown != nullptr) {
            m_shown->hideProgress();
        }
    }
    DedupeProgressScope(const DedupeProgressScope&) = delete;
    DedupeProgressScope& operator=(const DedupeProgressScope&) = delete;

    void show(int total) {
        if (m_windows != nullptr) {
            m_shown = &m_windows->dedupeProgress();
            m_shown->showProgress();
            m_shown->setMaximum(total);
        }
    }
    void step() {
        if (m_shown != nullptr) {
            m_shown->step();
        }
    }
    void found(int count) {
        if (m_shown != nullptr) {
            m_shown->setFound(count);
        }
    }

private:
    ProgressWindows* m_windows;
    DedupeProgress* m_shown = nullptr;
};

// The de-dupe's last box, "N Duplicates Found Out Of M Taglines." (none
// when the run is unattended), in either order of the de-dupe.
void ReportDuplicates(const FileContext& context, Feedback& feedback, std::int32_t duplicates,
                      std::int32_t total);

}  // namespace quip

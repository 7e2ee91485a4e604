// SPDX-License-Identifier: GPL-3.0-or-later
// The Merge button: the picker of the files to merge, then the merge itself.

#include <string>
#include <vector>

#include "core/paths.h"
#include "ops/merge.h"
#include "windows/main_window.h"
#include "windows/text.h"

namespace quip {
namespace {

constexpr char kMergeTitle[] = "Pick Files To Merge";
// The merge's picker also offers fortune cookie files, read one cookie a tagline.
constexpr char kMergeFilter[] =
    "Tagline Files (*.tag)|*.tag|All Files (*.*)|*.*|Fortune Files (*)|*";
constexpr int kFortuneFilter = 2;

}  // namespace

void TMain_Frm::Merge_BtnClick() {
    if (!tagFileSelected()) {
        message(MessageKind::Error, "No Tagline File Selected To Merge To!");
        return;
    }
    FileDialogRequest request;
    request.title = kMergeTitle;
    request.filter = kMergeFilter;
    request.filterIndex = m_mergeFilterIndex;
    request.fileName = m_mergeFileName;
    request.multiple = true;
    const FileDialogResult chosen = m_dialogs.openFiles(this, request);
    if (chosen.files.isEmpty()) {
        return;
    }
    m_mergeFilterIndex = chosen.filterIndex;
    m_mergeFileName = chosen.files.first();

    std::vector<std::string> picked;
    picked.reserve(static_cast<std::size_t>(chosen.files.size()));
    for (const QString& file : chosen.files) {
        picked.push_back(AbsolutePath(LocalBytes(file)));
    }
    MergeFiles(*this, *this, picked, chosen.filterIndex == kFortuneFilter);
}

}  // namespace quip

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/sort_options.h"

namespace quip {

// SortLinesInLocale in two halves, so that other work can go on meanwhile:
// from the moment the object is made, the keys of the lines are made on
// worker threads, while the calling thread does something else (the sort
// writes the backup meanwhile); sort() then puts the lines in the order
// SortLinesInLocale gives. The lines and the bytes they view must not change
// in between. The threads never outlive the object: stop(), or the object's
// end, makes them stop early and waits for them.
class LineSortInLocale {
public:
    LineSortInLocale(const std::vector<std::string_view>& lines, const std::string& locale,
                     const SortOptions& options = {});
    ~LineSortInLocale();
    LineSortInLocale(const LineSortInLocale&) = delete;
    LineSortInLocale& operator=(const LineSortInLocale&) = delete;

    // Waits until every key is made; raises the failure of making them.
    void waitForKeys();
    // Waits for the keys, then sorts lines, the same lines the object was made with.
    void sort(std::vector<std::string_view>& lines);
    // Makes the threads stop early and waits for them; sort() may not follow.
    void stop();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

}  // namespace quip

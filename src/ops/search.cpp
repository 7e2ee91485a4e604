#include "ops/search.h"

#include "platform/textrules.h"

namespace quip {
namespace {

// Branch-free, so that the compiler can do many bytes at a time.
void UpperAZInto(std::string_view from, std::string& to) {
    to.resize(from.size());
    char* out = to.data();
    for (std::size_t i = 0; i < from.size(); ++i) {
        const auto c = static_cast<unsigned char>(from[i]);
        const bool lower = static_cast<unsigned char>(c - 'a') < 26;
        out[i] = static_cast<char>(c - (lower ? 'a' - 'A' : 0));
    }
}

}  // namespace

TaglineMatcher::TaglineMatcher(std::string_view text) : m_text(UpperAZ(text)) {}

bool TaglineMatcher::matches(std::string_view line) {
    if (m_text.empty() || line.size() < m_text.size()) {
        return false;
    }
    UpperAZInto(line, m_upper);
    return OccursIn(m_text, m_upper);
}

}  // namespace quip

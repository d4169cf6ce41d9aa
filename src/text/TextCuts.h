#pragma once

#include <cstddef>
#include <string_view>

namespace tessel {

// Advances `pos` by `count` UTF-8 characters of `text` (to the end when it is shorter): fixed widths count
// characters, not bytes.
inline size_t advanceChars(std::string_view text, size_t pos, int count) {
    for (int i = 0; i < count && pos < text.size(); ++i) {
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
            ++pos;
        }
    }
    return pos;
}

// The text without the blanks and tabs around it.
inline std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace tessel

/*
 * Byte-string helpers: SQL quoting, trimming, ASCII case, splitting and joining, a
 * case-insensitive edit distance for suggesting a word, line splitting, UTF-8 slicing and
 * terminal-safe escaping. The UTF-8 slicing functions build on utf8Chars, which cuts text by lead
 * byte without checking code points, so malformed bytes stay as short pieces rather than being
 * dropped. Case handling touches ASCII letters only and ignores the locale.
 */
#include "core/Strings.h"

#include <algorithm>
#include <cstdio>

namespace tessel {

std::string SqlLiteral(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        // Each quote is doubled: it's becomes 'it''s'.
        if (c == '\'') {
            out += '\'';
        }
        out += c;
    }
    out += '\'';
    return out;
}

std::string trim(std::string_view s) {
    size_t b = 0;
    size_t e = s.size();
    // Bytes from 0x80 up, such as UTF-8 letters, are above 32 and so are never trimmed.
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) {
        ++b;
    }
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) {
        --e;
    }
    return std::string(s.substr(b, e - b));
}

std::string toUpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string toLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

static char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool startsWithIgnoreCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position without advancing, so the text is returned
    // unchanged.
    if (from.empty()) {
        return std::string(s);
    }
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t hit = s.find(from, pos);
        if (hit == std::string_view::npos) {
            out.append(s.substr(pos));
            return out;
        }
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        // The search resumes after the match, so replaced text is never scanned again: "aaa" with
        // "aa" to "b" gives "ba".
        pos = hit + from.size();
    }
}

std::vector<std::string> split(std::string_view s, char separator) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (true) {
        // Separators next to each other give empty parts, "a,,b" gives a, "" and b, and an empty
        // text gives one empty part.
        size_t hit = s.find(separator, pos);
        if (hit == std::string_view::npos) {
            parts.emplace_back(s.substr(pos));
            return parts;
        }
        parts.emplace_back(s.substr(pos, hit - pos));
        pos = hit + 1;
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out.append(separator);
        }
        out.append(parts[i]);
    }
    return out;
}

size_t editDistanceIgnoreCase(std::string_view a, std::string_view b) {
    // One row of the distance table: row[j] is the distance between the first i bytes of a and the
    // first j of b, with row 0 as the base case j.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = equalsIgnoreCase(a.substr(i - 1, 1), b.substr(j - 1, 1));
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            // diagonal carries this column's value from the previous row, which the next column
            // needs as its substitution cost base.
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string_view closestWord(std::string_view word, const std::vector<std::string_view>& candidates) {
    std::string_view best;
    // One past the largest distance accepted: 12 bytes give max(2, 3) + 1 = 4, so up to 3 edits;
    // strict < keeps the first of tied candidates.
    size_t bestDistance = std::max<size_t>(2, word.size() / 4) + 1;
    for (std::string_view candidate : candidates) {
        const size_t distance = editDistanceIgnoreCase(word, candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // CR LF is taken as one line break, not two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
        ++i;
    }
    // A final line without a break is kept; a text ending in a break adds no empty line, and an
    // empty text gives no lines.
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

static size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    // A continuation byte or invalid lead byte in lead position counts as a one-byte piece.
    return 1;
}

std::vector<std::string_view> utf8Chars(std::string_view s) {
    std::vector<std::string_view> chars;
    chars.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        size_t n = utf8SequenceLength(static_cast<unsigned char>(s[i]));
        size_t k = 1;
        // Collection stops at a byte that is no continuation or at the text's end, so E2 followed
        // by 'a' gives E2 alone, then 'a'.
        while (k < n && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80) {
            ++k;
        }
        chars.push_back(s.substr(i, k));
        i += k;
    }
    return chars;
}

size_t utf8Length(std::string_view s) {
    return utf8Chars(s).size();
}

std::string utf8Right(std::string_view s, size_t count) {
    auto chars = utf8Chars(s);
    if (chars.size() <= count) {
        return std::string(s);
    }
    // For five characters and count 2, the result starts at chars[3].
    size_t offset = static_cast<size_t>(chars[chars.size() - count].data() - s.data());
    return std::string(s.substr(offset));
}

std::string utf8LeftBytes(std::string_view s, size_t maxBytes) {
    size_t end = 0;
    for (std::string_view c : utf8Chars(s)) {
        // Stops at the first character that does not fit, so "aé" (1 + 2 bytes) with maxBytes 2
        // gives "a".
        if (end + c.size() > maxBytes) {
            break;
        }
        end += c.size();
    }
    return std::string(s.substr(0, end));
}

std::string utf8RightBytes(std::string_view s, size_t maxBytes) {
    if (s.size() <= maxBytes) {
        return std::string(s);
    }
    auto chars = utf8Chars(s);
    size_t start = s.size();
    // Whole characters are added from the end while the total stays within maxBytes.
    for (auto c = chars.rbegin(); c != chars.rend() && s.size() - start + c->size() <= maxBytes; ++c) {
        start -= c->size();
    }
    return std::string(s.substr(start));
}

std::string terminalText(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        char buf[8];
        // keepLineBreaks affects only LF; a CR is always escaped.
        if (c == '\n' && keepLineBreaks) {
            out += '\n';
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // U+0080 to U+009F: the C1 controls, which some terminals obey as escape sequences.
            std::snprintf(buf, sizeof buf, "\\u%04x", next);
            out += buf;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace tessel

#include "core/CommaList.h"

#include <algorithm>

namespace tessel {

namespace {

bool isBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

bool needsQuotes(std::string_view item) {
    return std::any_of(item.begin(), item.end(), [](char c) { return isBlankOrControl(c) || c == '"' || c == ','; });
}

void appendQuoted(std::string& out, std::string_view item) {
    out += '"';
    for (char c : item) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

// Blanks and control characters, not NUL (which ends the text).
void skipBlanks(std::string_view text, size_t& pos) {
    while (pos < text.size() && text[pos] != '\0' && isBlankOrControl(text[pos])) {
        ++pos;
    }
}

}  // namespace

std::string toCommaText(const std::vector<std::string>& items) {
    if (items.size() == 1 && items.front().empty()) {
        return "\"\"";
    }
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        if (needsQuotes(items[i])) {
            appendQuoted(out, items[i]);
        } else {
            out += items[i];
        }
    }
    return out;
}

std::vector<std::string> fromCommaText(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> items;
    size_t pos = 0;
    skipBlanks(text, pos);
    while (pos < text.size()) {
        std::string item;
        if (text[pos] == '"') {
            ++pos;
            while (pos < text.size()) {
                if (text[pos] == '"') {
                    if (pos + 1 < text.size() && text[pos + 1] == '"') {
                        item += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                item += text[pos++];
            }
        } else {
            size_t end = pos;
            while (end < text.size() && !isBlankOrControl(text[end]) && text[end] != ',') {
                ++end;
            }
            item.assign(text.substr(pos, end - pos));
            pos = end;
        }
        items.push_back(std::move(item));
        skipBlanks(text, pos);
        if (pos < text.size() && text[pos] == ',') {
            ++pos;
            skipBlanks(text, pos);
        }
    }
    return items;
}

}  // namespace tessel

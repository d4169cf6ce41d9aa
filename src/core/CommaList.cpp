/*
 * Turns a list of strings into one comma-separated line and back. toCommaText quotes an item only
 * where needsQuotes asks for it. fromCommaText splits the text and hands each item that opens with
 * a double quote to readQuotedItem. readQuotedItem undoes the doubled quotes and the "#" codes
 * that toQuotedItem writes outside the quotes.
 */
#include "core/CommaList.h"

#include <algorithm>

namespace tessel {

namespace {

bool isBlankOrControl(char c) {
    // Codes 0 to 32: the space and every control character except 127, which isControl covers.
    return static_cast<unsigned char>(c) <= 32;
}

bool isControl(char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 32 || u == 127;
}

bool needsQuotes(std::string_view item) {
    return std::any_of(item.begin(), item.end(),
                       [](char c) { return isBlankOrControl(c) || c == '"' || c == ',' || c == 127; }) ||
           item.find("*/") != std::string_view::npos;
}

// Blanks and control characters, not NUL (which ends the text).
void skipBlanks(std::string_view text, size_t& pos) {
    while (pos < text.size() && text[pos] != '\0' && isBlankOrControl(text[pos])) {
        ++pos;
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool holdsLineBreaker(std::string_view text) {
    return std::any_of(text.begin(), text.end(), isControl) || text.find("*/") != std::string_view::npos;
}

std::string toQuotedItem(std::string_view item) {
    std::string out = "\"";
    for (size_t i = 0; i < item.size(); ++i) {
        const char c = item[i];
        const bool endsComment = c == '/' && i > 0 && item[i - 1] == '*';
        if (isControl(c) || endsComment) {
            // Closes the piece, writes the code and opens the next piece; an item ending in a line
            // feed, "x\n", gives "x"#10"" with an empty last piece.
            out += "\"#" + std::to_string(static_cast<unsigned char>(c)) + "\"";
            continue;
        }
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
    return out;
}

std::string readQuotedItem(std::string_view text, size_t& pos) {
    std::string item;
    // Each pass reads one quoted piece, then the codes glued after it; the loop goes on while a
    // quote follows directly.
    while (pos < text.size() && text[pos] == '"') {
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
        // Codes glued to the closing quote; a quote right after them opens the next piece.
        while (pos + 1 < text.size() && text[pos] == '#' && isDigit(text[pos + 1])) {
            size_t end = pos + 1;
            unsigned code = 0;
            // Digits stop being taken once the value reaches 256, and only the low byte of the
            // value is appended.
            while (end < text.size() && isDigit(text[end]) && code < 256) {
                code = code * 10 + static_cast<unsigned>(text[end] - '0');
                ++end;
            }
            item += static_cast<char>(code & 0xFF);
            pos = end;
        }
    }
    return item;
}

std::string toCommaText(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        // A trailing comma reads as no item, so an empty last item (or a list of one empty item) is written
        // as "" to come back.
        if (items[i].empty() && i + 1 == items.size()) {
            out += "\"\"";
        } else if (needsQuotes(items[i])) {
            out += toQuotedItem(items[i]);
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
            item = readQuotedItem(text, pos);
        } else {
            size_t end = pos;
            // An unquoted item ends at a blank, a control character or a comma; a double quote
            // inside it is kept as it stands.
            while (end < text.size() && !isBlankOrControl(text[end]) && text[end] != ',') {
                ++end;
            }
            item.assign(text.substr(pos, end - pos));
            pos = end;
        }
        items.push_back(std::move(item));
        skipBlanks(text, pos);
        // Only one comma is consumed here, so a second comma right after it starts an empty item
        // through the unquoted branch, while a comma at the very end adds nothing.
        if (pos < text.size() && text[pos] == ',') {
            ++pos;
            skipBlanks(text, pos);
        }
    }
    return items;
}

}  // namespace tessel

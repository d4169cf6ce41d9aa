#include "source/ConnectionText.h"

#include "core/Strings.h"

namespace tessel::source {

ConnectionText ConnectionText::parse(std::string_view text) {
    ConnectionText result;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        // Key: up to "=" or the end of the entry.
        size_t keyStart = i;
        while (i < n && text[i] != '=' && text[i] != ';' && text[i] != '\r' && text[i] != '\n') {
            ++i;
        }
        std::string key = trim(text.substr(keyStart, i - keyStart));
        std::string value;
        size_t valueBegin = i;
        size_t valueEnd = i;
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && (text[i] == ' ' || text[i] == '\t')) {
                ++i;
            }
            valueBegin = i;
            if (i < n && (text[i] == '{' || text[i] == '"' || text[i] == '\'')) {
                // A wrapped value may hold ";" and line breaks; a doubled closing character stands for itself.
                char close = text[i] == '{' ? '}' : text[i];
                ++i;
                while (i < n) {
                    if (text[i] == close) {
                        if (i + 1 < n && text[i + 1] == close) {
                            value += close;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    value += text[i++];
                }
                valueEnd = i;
                while (i < n && text[i] != ';' && text[i] != '\r' && text[i] != '\n') {
                    ++i;
                }
            } else {
                size_t valueStart = i;
                while (i < n && text[i] != ';' && text[i] != '\r' && text[i] != '\n') {
                    ++i;
                }
                value = trim(text.substr(valueStart, i - valueStart));
                valueEnd = i;
                while (valueEnd > valueBegin && static_cast<unsigned char>(text[valueEnd - 1]) <= 32) {
                    --valueEnd;
                }
            }
        }
        if (i < n) {
            ++i;  // the separator
        }
        if (!key.empty()) {
            result.m_entries.push_back({std::move(key), std::move(value), valueBegin, valueEnd});
        }
    }
    return result;
}

std::string ConnectionText::quoteValue(std::string_view value) {
    auto edge = [](char c) { return c == '"' || c == '\'' || static_cast<unsigned char>(c) <= ' '; };
    const bool wrap = value.find_first_of(";{}\r\n") != std::string_view::npos ||
                      (!value.empty() && (edge(value.front()) || edge(value.back())));
    return wrap ? braced(value) : std::string(value);
}

std::string ConnectionText::braced(std::string_view value) {
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') {
            out += '}';
        }
    }
    return out + "}";
}

std::optional<std::string> ConnectionText::get(std::string_view key) const {
    for (const auto& e : m_entries) {
        if (equalsIgnoreCase(e.key, key)) {
            return e.value;
        }
    }
    return std::nullopt;
}

}  // namespace tessel::source

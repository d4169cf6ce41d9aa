#include "core/Json.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace tessel {

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when the bytes there are no valid sequence.
size_t utf8SequenceLength(std::string_view text, size_t i) {
    // Bytes are read as unsigned so the comparisons with 0x80 and above behave the same whether
    // char is signed or not.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; checking here also keeps the
    // continuation reads below in range.
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits, e.g. C3 A9: the lead gives 0x03, then (0x03 << 6)
        // | 0x29 = 0xE9.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and codes beyond Unicode are no valid UTF-8.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // kSmallest is indexed by length: for example, a two-byte sequence must decode to at least
    // 0x80, or a shorter form could have written it.
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return 0;
    }
    return length;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        // Valid non-ASCII sequences are copied unescaped, which JSON allows.
        if (length > 1) {
            out.append(text, i, length);
        } else if (c == '"' || c == '\\') {
            out.append(1, '\\').append(1, static_cast<char>(c));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    out += '"';
}

std::string JsonQuoted(std::string_view text) {
    std::string out;
    // Two extra bytes for the quotes; escapes can still make the string grow past this.
    out.reserve(text.size() + 2);
    AppendJsonString(out, text);
    return out;
}

// A value right after a key takes no comma, and the container's flag was already cleared by the
// key. With no container open, nothing is written.
void JsonWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back()) {
            m_out << ',';
        }
        m_first.back() = false;
    }
}

// The bracket counts as a value of the enclosing container (comma first when needed), then a fresh
// flag is pushed for its own members.
JsonWriter& JsonWriter::open(char bracket) {
    beforeValue();
    m_out << bracket;
    m_first.push_back(true);
    return *this;
}

// No comma is needed before a closing bracket; the pop requires a matching earlier open.
JsonWriter& JsonWriter::close(char bracket) {
    m_first.pop_back();
    m_out << bracket;
    return *this;
}

JsonWriter& JsonWriter::beginObject() {
    return open('{');
}

JsonWriter& JsonWriter::endObject() {
    return close('}');
}

JsonWriter& JsonWriter::beginArray() {
    return open('[');
}

JsonWriter& JsonWriter::endArray() {
    return close(']');
}

// The key goes through beforeValue so it gets the comma; m_afterKey then keeps the next value from
// getting another.
JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    m_out << JsonQuoted(name) << ':';
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    beforeValue();
    m_out << JsonQuoted(text);
    return *this;
}

// The text is written unchecked, so it must already be one complete JSON value.
JsonWriter& JsonWriter::json(std::string_view document) {
    beforeValue();
    m_out << document;
    return *this;
}

JsonWriter& JsonWriter::value(int64_t number) {
    beforeValue();
    m_out << number;
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    // NaN and infinity have no JSON form, so 1.0 / 0.0 is written as null.
    if (!std::isfinite(number)) {
        return null();
    }
    beforeValue();
    char text[64];
    // Always three decimals: 2.5 becomes 2.500 and 0.0001 becomes 0.000.
    std::snprintf(text, sizeof text, "%.3f", number);
    m_out << text;
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    beforeValue();
    m_out << (flag ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    m_out << "null";
    return *this;
}

}  // namespace tessel

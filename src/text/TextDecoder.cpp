#include "text/TextDecoder.h"

#include <cerrno>
#include <charconv>

#include "core/Strings.h"
#include "text/TextModelUnit.h"

namespace tessel {

namespace {

void appendCodePoint(std::string& out, unsigned char byte) {
    if (byte < 0x80) {
        out += static_cast<char>(byte);
        return;
    }
    out += static_cast<char>(0xC0 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
}

bool isNumber(std::string_view s) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::string TextDecoder::encodingOf(std::string_view characterSet) {
    const std::string set = trim(characterSet);
    if (set.empty() || set == "65001" || equalsIgnoreCase(set, "UTF-8") || equalsIgnoreCase(set, "UTF8")) {
        return {};
    }
    if (equalsIgnoreCase(set, "ANSI")) {
        return "WINDOWS-1252";
    }
    if (equalsIgnoreCase(set, "OEM")) {
        return "CP850";
    }
    if (equalsIgnoreCase(set, "UNICODE") || set == "1200") {
        return "UTF-16LE";
    }
    if (set == "1201") {
        return "UTF-16BE";
    }
    if (isNumber(set)) {
        return "CP" + set;
    }
    return set;
}

TextDecoder::TextDecoder(const std::string& encoding) : m_cd(iconv_open("UTF-8", encoding.c_str())) {
    if (m_cd == reinterpret_cast<iconv_t>(-1)) {
        throw EInOutError("The character set \"" + encoding + "\" cannot be read on this system");
    }
}

TextDecoder::~TextDecoder() {
    iconv_close(m_cd);
}

size_t TextDecoder::decode(std::string_view in, std::string& out, bool final) {
    char* source = const_cast<char*>(in.data());
    size_t left = in.size();
    char buffer[4096];
    while (left > 0) {
        char* target = buffer;
        size_t room = sizeof buffer;
        size_t rc = iconv(m_cd, &source, &left, &target, &room);
        out.append(buffer, static_cast<size_t>(target - buffer));
        if (rc != static_cast<size_t>(-1)) {
            continue;
        }
        if (errno == E2BIG) {
            continue;
        }
        if (errno == EINVAL && !final) {
            break;  // an incomplete character: the next piece completes it
        }
        // A byte the character set does not define, or an incomplete character at the end of the file.
        appendCodePoint(out, static_cast<unsigned char>(*source));
        ++source;
        --left;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    }
    return static_cast<size_t>(source - in.data());
}

}  // namespace tessel

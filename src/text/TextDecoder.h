#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace tessel {

// Turns the bytes of a text file written in one character set into UTF-8, piece by piece. A character split
// between two pieces is completed by the next one. A byte the character set does not define (0x81 in
// Windows-1252) becomes the code point of that byte, as the text driver reads it, so nothing is lost.
class TextDecoder {
  public:
    // The iconv name of a "CharacterSet" value of Schema.ini: ANSI (Windows-1252), OEM (code page 850, the
    // OEM code page of Western Europe), UNICODE (UTF-16LE), a code page number, or an iconv name. Empty for
    // UTF-8 (65001, UTF-8, UTF8, or an empty value): such a file is read as it is.
    static std::string encodingOf(std::string_view characterSet);

    // Fails with an EInOutError naming the character set when the system cannot convert it.
    explicit TextDecoder(const std::string& encoding);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // Appends the UTF-8 of `in` to `out` and returns how many bytes of `in` it used: all of them but an
    // incomplete character at the end, unless `final` (the end of the file), when such bytes are kept as
    // code points too.
    size_t decode(std::string_view in, std::string& out, bool final);

  private:
    iconv_t m_cd;
};

}  // namespace tessel

#include "source/jet/JetValues.h"

#include <cstdio>
#include <cstring>

namespace tessel::source::jet {

namespace {

// Writes magnitude / 10^scale as decimal text, trimming trailing fraction zeros when trim is set.
void appendScaled(std::string& out, bool negative, unsigned __int128 magnitude, int scale, bool trim) {
    char digits[48];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0 && n < 46);
    while (n <= scale) {
        digits[n++] = '0';
    }
    int fractionEnd = 0;  // digits[0..fractionEnd) are dropped trailing zeros
    if (trim) {
        while (fractionEnd < scale && digits[fractionEnd] == '0') {
            ++fractionEnd;
        }
    }
    bool zero = true;
    for (int i = n - 1; i >= fractionEnd; --i) {
        zero = zero && digits[i] == '0';
    }
    if (negative && !zero) {
        out += '-';
    }
    for (int i = n - 1; i >= scale; --i) {
        out += digits[i];
    }
    if (fractionEnd < scale) {
        out += '.';
        for (int i = scale - 1; i >= fractionEnd; --i) {
            out += digits[i];
        }
    }
}

uint32_t readLe32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void appendCurrency(std::string& out, int64_t tenThousandths) {
    bool negative = tenThousandths < 0;
    // Negate in unsigned arithmetic so the most negative value does not overflow.
    unsigned __int128 magnitude =
        negative ? static_cast<unsigned __int128>(-(static_cast<__int128>(tenThousandths))) : tenThousandths;
    appendScaled(out, negative, magnitude, 4, true);
}

void appendNumeric(std::string& out, std::string_view bytes, int scale) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    unsigned __int128 magnitude = 0;
    for (int word = 0; word < 4; ++word) {
        magnitude = (magnitude << 32) | readLe32(p + 1 + 4 * word);
    }
    if (scale < 0 || scale > 28) {
        scale = 0;
    }
    appendScaled(out, (p[0] & 0x80) != 0, magnitude, scale, false);
}

void appendGuid(std::string& out, std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", readLe32(p),
                  static_cast<unsigned>(p[4] | p[5] << 8), static_cast<unsigned>(p[6] | p[7] << 8), p[8], p[9], p[10],
                  p[11], p[12], p[13], p[14], p[15]);
    out += text;
}

}  // namespace tessel::source::jet

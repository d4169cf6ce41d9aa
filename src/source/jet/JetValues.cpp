/*
 * Formats raw Jet Currency, Decimal and Replication ID bytes as text appended to a string. Both
 * number forms build an unsigned 128-bit magnitude and a sign, and leave placing the decimal point
 * to Decimal::appendScaled.
 */
#include "source/jet/JetValues.h"

#include <cstdio>
#include <cstring>

#include "core/Decimal.h"

namespace tessel::source::jet {

namespace {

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
    Decimal::appendScaled(out, negative, magnitude, 4, true);
}

void appendNumeric(std::string& out, std::string_view bytes, int scale) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    unsigned __int128 magnitude = 0;
    // Words are stored most significant first, so each shift moves the earlier words up: bytes 1
    // to 4 end up as bits 96 to 127.
    for (int word = 0; word < 4; ++word) {
        magnitude = (magnitude << 32) | readLe32(p + 1 + 4 * word);
    }
    // Any scale outside 0 to 28 is replaced by 0, so the digits print unscaled.
    if (scale < 0 || scale > 28) {
        scale = 0;
    }
    Decimal::appendScaled(out, (p[0] & 0x80) != 0, magnitude, scale, false);
}

void appendGuid(std::string& out, std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    char text[40];
    // The first three groups are read as little-endian numbers and the last eight bytes print in
    // stored order, so stored bytes 04 03 02 01 begin the text with 01020304.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", readLe32(p),
                  static_cast<unsigned>(p[4] | p[5] << 8), static_cast<unsigned>(p[6] | p[7] << 8), p[8], p[9], p[10],
                  p[11], p[12], p[13], p[14], p[15]);
    out += text;
}

}  // namespace tessel::source::jet

#pragma once

// Decoding of raw Jet field bytes that libmdb hands over undecoded or decodes lossily.

#include <cstdint>
#include <string>
#include <string_view>

namespace tessel::source::jet {

// Currency: a little-endian 64-bit count of ten-thousandths, as exact decimal text without trailing zeros
// ("12.5", "-0.0001", "14").
void appendCurrency(std::string& out, int64_t tenThousandths);

// Decimal (Numeric): a sign byte (0x80 negative) and four little-endian 32-bit words, most significant
// first, scaled by `scale` decimal digits; as exact decimal text ("-123.45"). bytes must hold 17 bytes.
void appendNumeric(std::string& out, std::string_view bytes, int scale);

// Replication ID: 16 bytes of a GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
void appendGuid(std::string& out, std::string_view bytes);

}  // namespace tessel::source::jet

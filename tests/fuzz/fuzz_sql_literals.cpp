// The literals of the SQL-file writer over arbitrary values: any double, decimal text or string it writes reads
// back as itself by the rules the engine reads it with (a double by the engine's own digit-by-digit reading, bit
// for bit; a decimal as the same number or its quoted text; a string through its quotes and CR joins). A value it
// refuses is one no target keeps (an infinity, NaN).

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/Decimal.h"
#include "core/DoubleLiteral.h"
#include "core/Exception.h"
#include "migrate/SqlFileWriter.h"
#include "source/AdoTypes.h"

using namespace tessel;
using tessel::fuzz::require;

namespace {

// The text of a quoted literal starting at `at` ('' inside for one quote); moves `at` past it.
bool readQuoted(std::string_view s, size_t& at, std::string& text) {
    if (at >= s.size() || s[at] != '\'') {
        return false;
    }
    for (++at; at < s.size(); ++at) {
        if (s[at] != '\'') {
            text += s[at];
        } else if (at + 1 < s.size() && s[at + 1] == '\'') {
            text += '\'';
            ++at;
        } else {
            ++at;
            return true;
        }
    }
    return false;
}

// A string literal as the engine reads it: quoted pieces joined by "|| ASCII_CHAR(13) ||".
bool readTextLiteral(std::string_view s, std::string& text) {
    constexpr std::string_view kJoin = " || ASCII_CHAR(13) || ";
    size_t at = 0;
    while (true) {
        if (!readQuoted(s, at, text)) {
            return false;
        }
        if (at == s.size()) {
            return true;
        }
        if (s.substr(at, kJoin.size()) != kJoin) {
            return false;
        }
        at += kJoin.size();
        text += '\r';
    }
}

void checkDouble(double value, bool dialect3) {
    std::string literal;
    const source::Field field{"D", source::adDouble, source::Variant::fromDouble(value)};
    try {
        AppendValueLiteral(literal, field, "D", dialect3);
    } catch (const Exception&) {
        require(!std::isfinite(value), "a finite double was refused");
        return;
    }
    require(std::isfinite(value), "an infinity or NaN was written");
    double back = 0;
    if (const size_t power = literal.find(" * POWER(2e0, "); power != std::string::npos) {
        const long long mantissa = std::stoll(literal.substr(0, power));
        const int exponent = std::stoi(literal.substr(power + 14));
        require(std::llabs(mantissa) < (1LL << 53) && exponent >= -1074, "the exact product leaves a double's range");
        back = std::ldexp(static_cast<double>(mantissa), exponent);
    } else {
        const auto read = EngineDoubleOf(literal);
        require(read.has_value(), "the engine refuses the literal of a double");
        back = *read;
    }
    require(std::bit_cast<uint64_t>(back) == std::bit_cast<uint64_t>(value), "a double read back differs");
}

void checkDecimal(std::string_view text, bool dialect3) {
    const auto original = Decimal::parse(text);
    if (!original) {
        return;
    }
    const source::Field field{"N", source::adNumeric, source::Variant::fromDecimal(std::string(text))};
    std::string literal;
    AppendValueLiteral(literal, field, "N", dialect3);
    if (!literal.empty() && literal.front() == '\'') {
        std::string quoted;
        require(readTextLiteral(literal, quoted) && quoted == field.value.stringValue(),
                "a quoted decimal reads back as other text");
        return;
    }
    const auto written = Decimal::parse(literal);
    require(written && written->compare(*original) == 0, "a decimal reads back as another number");
    int64_t mantissa = 0;
    int scale = 0;
    require(written->toScaled(mantissa, scale), "a decimal beyond 18 digits is written bare");
    require(dialect3 || (mantissa <= (int64_t{1} << 53) && mantissa >= -(int64_t{1} << 53)),
            "dialect 1 would read a bare decimal as a double that does not keep it");
}

void checkText(std::string_view text, bool dialect3) {
    const source::Field field{"S", source::adVarWChar, source::Variant::fromText(std::string(text))};
    std::string literal;
    AppendValueLiteral(literal, field, "S", dialect3);
    require(literal.find('\r') == std::string::npos, "a CR stands in the file, where isql drops it");
    std::string back;
    require(readTextLiteral(literal, back) && back == text, "a string reads back as other text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool dialect3 = (data[0] & 0x80) == 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] & 0x03) {
        case 0: {
            uint64_t bits = 0;
            std::memcpy(&bits, rest.data(), std::min(rest.size(), sizeof bits));
            checkDouble(std::bit_cast<double>(bits), dialect3);
            break;
        }
        case 1:
            checkDecimal(rest, dialect3);
            break;
        default:
            checkText(rest, dialect3);
            break;
    }
    return 0;
}

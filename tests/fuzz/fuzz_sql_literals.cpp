// The literals of the SQL-file writer over arbitrary values: any double, decimal text, string or bytes it writes
// read back as themselves by the rules the engine reads them with (a double by the engine's own digit-by-digit
// reading, bit for bit; a decimal as the same number or its quoted text; a string through its quotes, CR and NUL
// joins and the pieces of a long one; bytes through their X'' pieces). A value it refuses is one no target keeps
// (an infinity, NaN), or a text of a short type longer than one literal holds.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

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

// One piece of a string: a quoted literal, ASCII_CHAR(13) or ASCII_CHAR(0); moves `at` past it.
bool readTextPiece(std::string_view s, size_t& at, std::string& text) {
    for (const auto& [spelling, character] : {std::pair<std::string_view, char>{"ASCII_CHAR(13)", '\r'},
                                              std::pair<std::string_view, char>{"ASCII_CHAR(0)", '\0'}}) {
        if (s.substr(at, spelling.size()) == spelling) {
            at += spelling.size();
            text += character;
            return true;
        }
    }
    return readQuoted(s, at, text);
}

// A string literal as the engine reads it: pieces joined by " || ", the first of a long text cast to a BLOB.
bool readTextLiteral(std::string_view s, std::string& text) {
    constexpr std::string_view kJoin = " || ";
    constexpr std::string_view kBlob = "CAST('' AS BLOB SUB_TYPE TEXT) || ";
    size_t at = s.substr(0, kBlob.size()) == kBlob ? kBlob.size() : 0;
    while (true) {
        if (!readTextPiece(s, at, text)) {
            return false;
        }
        if (at == s.size()) {
            return true;
        }
        if (s.substr(at, kJoin.size()) != kJoin) {
            return false;
        }
        at += kJoin.size();
    }
}

// Bytes as the engine reads them: X'' literals joined by " || ", the first cast to a BLOB when there are more.
bool readBinaryLiteral(std::string_view s, std::string& bytes) {
    auto piece = [&](size_t& at) {
        if (s.substr(at, 2) != "X'") {
            return false;
        }
        for (at += 2; at + 1 < s.size() && s[at] != '\''; at += 2) {
            const auto hex = [](char c) { return c >= 'A' ? c - 'A' + 10 : c - '0'; };
            bytes += static_cast<char>(hex(s[at]) * 16 + hex(s[at + 1]));
        }
        return at < s.size() && s[at++] == '\'';
    };
    size_t at = 0;
    if (s.substr(0, 5) == "CAST(") {
        at = 5;
        if (!piece(at) || s.substr(at, 9) != " AS BLOB)") {
            return false;
        }
        at += 9;
    } else if (!piece(at)) {
        return false;
    }
    while (at < s.size()) {
        if (s.substr(at, 4) != " || ") {
            return false;
        }
        at += 4;
        if (!piece(at)) {
            return false;
        }
    }
    return true;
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

// A text written into a column of a short type (one literal, or nothing beyond what one holds) or of a long one
// (a BLOB made of literals beyond that).
void checkText(std::string_view text, bool dialect3, bool longType) {
    const source::Field field{"S", longType ? source::adLongVarWChar : source::adVarWChar,
                              source::Variant::fromText(std::string(text))};
    std::string literal;
    if (!AppendValueLiteral(literal, field, "S", dialect3)) {
        require(!longType && literal == "NULL /* text field */" && text.size() > 16383,
                "a text that one literal holds was not written");
        return;
    }
    require(literal.find('\r') == std::string::npos, "a CR stands in the file, where isql drops it");
    require(literal.find('\0') == std::string::npos, "a NUL stands in the file, where isql ends its line");
    std::string back;
    require(readTextLiteral(literal, back) && back == text, "a string reads back as other text");
}

void checkBytes(std::string_view bytes, bool dialect3) {
    const source::Field field{"B", source::adLongVarBinary, source::Variant::fromBytes(std::string(bytes))};
    std::string literal;
    require(AppendValueLiteral(literal, field, "B", dialect3), "bytes were not written");
    std::string back;
    require(readBinaryLiteral(literal, back) && back == bytes, "bytes read back as other bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool dialect3 = (data[0] & 0x80) == 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    // The input repeated past what one literal holds, for the forms made of several.
    std::string repeated;
    if ((data[0] & 0x40) != 0 && !rest.empty()) {
        while (repeated.size() < 70000) {
            repeated += rest;
        }
        rest = repeated;
    }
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
        case 2:
            checkText(rest, dialect3, (data[0] & 0x20) != 0);
            break;
        default:
            checkBytes(rest, dialect3);
            break;
    }
    return 0;
}

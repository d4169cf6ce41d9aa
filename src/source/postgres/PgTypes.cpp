#include "source/postgres/PgTypes.h"

#include <charconv>
#include <cmath>

#include "source/AdoTypes.h"
#include "source/DateTimeText.h"
#include "source/SingleValue.h"

namespace tessel::source::postgres {

namespace {

struct TypeRow {
    unsigned oid;
    PgColumnType type;
};

// | PostgreSQL              | ADO                  | read as                         |
// |-------------------------|----------------------|---------------------------------|
// | bool                    | Boolean 11           | t / f                           |
// | int2 / int4 / int8, oid | SmallInt / Integer / BigInt | integer                  |
// | float4 / float8         | Single 4 / Double 5  | shortest exact text             |
// | numeric(p,s), money     | Numeric 131          | decimal text                    |
// | char(n) / varchar(n)    | Char 129 / VarChar 200 (no length: LongVarChar 201) | text |
// | text, json, xml, arrays… | LongVarChar 201     | text                            |
// | uuid                    | Char(36)             | canonical text                  |
// | interval / timetz / bit | VarChar              | text                            |
// | date / time / timestamp / timestamptz | DBDate 133 / DBTime 134 / DBTimeStamp 135 | ISO text, UTC |
// | bytea                   | LongVarBinary 205    | hex                             |
constexpr TypeRow kTypes[] = {
    {16, {adBoolean, ValueKind::Boolean, true, 2, 0, 0}},
    {17, {adLongVarBinary, ValueKind::Bytes, false, 0, 0, 0}},
    {18, {adChar, ValueKind::Text, true, 1, 0, 0}},       // the one-byte "char"
    {19, {adVarChar, ValueKind::Text, false, 63, 0, 0}},  // name
    {20, {adBigInt, ValueKind::Integer, true, 8, 19, 0}},
    {21, {adSmallInt, ValueKind::Integer, true, 2, 5, 0}},
    {23, {adInteger, ValueKind::Integer, true, 4, 10, 0}},
    {26, {adBigInt, ValueKind::Integer, true, 8, 19, 0}},  // oid: unsigned 32 bits
    {700, {adSingle, ValueKind::Single, true, 4, 7, 0}},
    {701, {adDouble, ValueKind::Double, true, 8, 15, 0}},
    {1082, {adDBDate, ValueKind::Date, true, 6, 0, 0}},
    {1083, {adDBTime, ValueKind::Time, true, 6, 0, 0}},
    {1114, {adDBTimeStamp, ValueKind::Timestamp, true, 16, 0, 0}},
    {1184, {adDBTimeStamp, ValueKind::TimestampUtc, true, 16, 0, 0}},
    {1186, {adVarChar, ValueKind::Text, false, kIntervalTextWidth, 0, 0}},
    {1266, {adVarChar, ValueKind::Text, false, 32, 0, 0}},  // timetz keeps its offset as text
    {2950, {adChar, ValueKind::Text, true, 36, 0, 0}},      // uuid
};

constexpr unsigned kBpchar = 1042;
constexpr unsigned kVarchar = 1043;
constexpr unsigned kBit = 1560;
constexpr unsigned kVarbit = 1562;
constexpr unsigned kNumeric = 1700;

constexpr PgColumnType kLongText = {adLongVarChar, ValueKind::Text, false, 0, 0, 0};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The server's decimal text: an optional "-", digits, optionally "." and digits.
bool isDecimalText(std::string_view text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    size_t start = i;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    if (i == start) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        size_t fraction = ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
        }
        if (i == fraction) {
            return false;
        }
    }
    return i == text.size();
}

int hexValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

PgColumnType columnType(unsigned typeOid, int typmod, int moneyScale) {
    for (const auto& row : kTypes) {
        if (row.oid == typeOid) {
            return row.type;
        }
    }
    switch (typeOid) {
        case kBpchar:
        case kVarchar:
        case kBit:
        case kVarbit: {
            // A character type's modifier is its length plus 4, a bit string's is its length.
            const int length = typeOid == kBpchar || typeOid == kVarchar ? typmod - 4 : typmod;
            if (typmod < 0 || length <= 0) {
                return kLongText;
            }
            const bool fixed = typeOid == kBpchar;
            return {fixed ? adChar : adVarChar, ValueKind::Text, fixed, length, 0, 0};
        }
        case kNumeric: {
            if (typmod < 4) {
                return {adNumeric, ValueKind::Decimal, true, 19, 0, 0};  // no precision: as wide as its values
            }
            const int precision = ((typmod - 4) >> 16) & 0xffff;
            // The scale is 11 bits with a sign: numeric(5,-2) keeps whole hundreds, numeric(3,5) fractions only.
            int scale = (typmod - 4) & 0x7ff;
            if (scale > 1023) {
                scale -= 2048;
            }
            if (scale < 0) {
                return {adNumeric, ValueKind::Decimal, true, 19, precision - scale, 0};
            }
            return {adNumeric, ValueKind::Decimal, true, 19, std::max(precision, scale), scale};
        }
        case kMoneyOid:
            // 64 bits of the smallest unit: NUMERIC(18, scale) holds every one.
            return {adNumeric, ValueKind::Decimal, true, 19, 18, moneyScale};
        default:
            return kLongText;
    }
}

std::string_view setValue(Variant& value, ValueKind kind, std::string_view text) {
    switch (kind) {
        case ValueKind::Text:
            value.setText(text);
            return {};
        case ValueKind::Integer: {
            int64_t v = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (ec != std::errc() || end != text.data() + text.size()) {
                value.setText(text);
                return "is no 64-bit integer";
            }
            value.setInt(v);
            return {};
        }
        case ValueKind::Boolean:
            if (text == "t" || text == "f") {
                value.setBool(text == "t");
                return {};
            }
            value.setText(text);
            return "is no Boolean";
        case ValueKind::Single:
        case ValueKind::Double: {
            double v = 0;
            const char* end = nullptr;
            std::errc ec{};
            if (kind == ValueKind::Single) {
                float f = 0;
                auto r = std::from_chars(text.data(), text.data() + text.size(), f);
                end = r.ptr;
                ec = r.ec;
                v = widenSingle(f);
            } else {
                auto r = std::from_chars(text.data(), text.data() + text.size(), v);
                end = r.ptr;
                ec = r.ec;
            }
            if (ec != std::errc() || end != text.data() + text.size()) {
                value.setText(text);
                return "is no floating-point number";
            }
            if (!std::isfinite(v)) {
                value.setText(text);
                return "is no finite number, which the target cannot hold";
            }
            value.setDouble(v);
            return {};
        }
        case ValueKind::Decimal:
            if (!isDecimalText(text)) {
                value.setText(text);
                return "is no finite decimal number, which the target cannot hold";
            }
            value.setDecimal(text);
            return {};
        case ValueKind::Date:
        case ValueKind::Time:
        case ValueKind::Timestamp:
        case ValueKind::TimestampUtc: {
            std::string_view local = text;
            if (kind == ValueKind::TimestampUtc) {
                // The session's time zone is UTC: every instant comes with the offset +00.
                if (local.size() < 3 || local.substr(local.size() - 3) != "+00") {
                    value.setText(text);
                    return "is no time stamp in UTC";
                }
                local.remove_suffix(3);
            }
            DateTime dateTime;
            // Infinity, a date before the year 1 ("… BC") or after 9999, the time 24:00:00: no target date or time.
            if (!parseIsoDateTime(local, dateTime)) {
                value.setText(text);
                return kind == ValueKind::Time ? "is no time of day the target holds"
                                               : "is no date of the years 1 to 9999, which the target holds";
            }
            value.setDateTime(dateTime);
            return {};
        }
        case ValueKind::Bytes: {
            if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2 != 0) {
                value.setText(text);
                return "is no byte string in hex";
            }
            std::string& bytes = value.textBuffer(Variant::Kind::Bytes);
            bytes.resize((text.size() - 2) / 2);
            for (size_t i = 2, o = 0; i < text.size(); i += 2, ++o) {
                int high = hexValue(text[i]);
                int low = hexValue(text[i + 1]);
                if (high < 0 || low < 0) {
                    value.setText(text);
                    return "is no byte string in hex";
                }
                bytes[o] = static_cast<char>(high * 16 + low);
            }
            return {};
        }
    }
    value.setText(text);
    return {};
}

}  // namespace tessel::source::postgres

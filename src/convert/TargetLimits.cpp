#include "convert/TargetLimits.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "convert/ColumnTypes.h"
#include "core/Strings.h"

// Measured with the embedded Firebird 3.0.11 (isql-fb), databases created with PAGE_SIZE = 4096, by growing a
// column until CREATE TABLE or CREATE UNIQUE INDEX failed:
// - Index keys ("key size exceeds implementation restriction"): one VARCHAR or CHAR column takes at most 1015
//   bytes: 253 characters in UTF8 (4 bytes each), 338 in UNICODE_FSS (3), 1015 in NONE, OCTETS, ISO8859_1,
//   WIN1251 and WIN1252. In a compound key every column is rounded up to groups of 4 bytes that take 5: two
//   equal columns hold 101 UTF8 characters each (404 bytes -> 505 + 505 = 1010), 134 in UNICODE_FSS and 404 in
//   single-byte sets; INTEGER, TIMESTAMP, DOUBLE and the other numbers take 8 bytes (10 with the rounding) and
//   BIGINT 10 (15): INTEGER + VARCHAR holds 201 UTF8 / 804 single-byte characters, BIGINT + VARCHAR 200 / 800.
// - Rows ("new record size of N bytes is too big"): at most 65535 bytes. The row holds 4 bytes of null flags
//   per 32 columns (one group even for 0 columns past a multiple of 32), then the columns in their order, each
//   aligned: CHAR n bytes (alignment 1), VARCHAR n + 2 (2), SMALLINT 2 (2), INTEGER, FLOAT, DATE and TIME 4 (4),
//   BIGINT, DOUBLE, TIMESTAMP and BLOB 8 (8). Two VARCHAR(32765) of NONE fail (65539 bytes); VARCHAR(32765) +
//   VARCHAR(32761) fit exactly (4 + 32767 + 1 of alignment + 32763); two UTF8 VARCHAR(8191) fail (65536).

namespace tessel {

namespace {

struct Words {
    std::vector<std::string> words;  // in capitals; "(" ")" "," as words of their own
};

Words splitWords(std::string_view text) {
    Words w;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c) != 0) {
            ++i;
        } else if (std::isalnum(c) != 0 || c == '_' || c == '$') {
            size_t end = i;
            while (end < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_' || text[end] == '$')) {
                ++end;
            }
            w.words.push_back(toUpperAscii(text.substr(i, end - i)));
            i = end;
        } else {
            w.words.emplace_back(1, static_cast<char>(c));
            ++i;
        }
    }
    return w;
}

std::optional<int64_t> number(const std::string& word) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

// "(a)" or "(a, b)" at position i: the numbers, i moved past them; nothing when there is no such group.
std::vector<int64_t> sizeGroup(const std::vector<std::string>& words, size_t& i) {
    std::vector<int64_t> sizes;
    if (i >= words.size() || words[i] != "(") {
        return sizes;
    }
    size_t j = i + 1;
    while (j < words.size() && words[j] != ")") {
        if (words[j] != ",") {
            auto n = number(words[j]);
            if (!n) {
                return {};
            }
            sizes.push_back(*n);
        }
        ++j;
    }
    i = std::min(j + 1, words.size());
    return sizes;
}

struct CharSetWidth {
    std::string_view name;
    int bytes;
};
// The character sets whose characters take more than one byte; every other one takes one.
constexpr std::array kWideCharSets{
    CharSetWidth{"UTF8", 4},      CharSetWidth{"UNICODE_FSS", 3}, CharSetWidth{"GB18030", 4},
    CharSetWidth{"SJIS_0208", 2}, CharSetWidth{"EUCJ_0208", 2},   CharSetWidth{"KSC_5601", 2},
    CharSetWidth{"GB_2312", 2},   CharSetWidth{"BIG_5", 2},       CharSetWidth{"GBK", 2},
    CharSetWidth{"CP943C", 2},
};

int64_t alignUp(int64_t value, int64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Exact numbers of more than 9 digits: a 64-bit integer in dialect 3, a double in dialect 1.
bool isWideExact(const TargetType& type) {
    return (type.kind == TargetType::Kind::Numeric || type.kind == TargetType::Kind::Decimal) && type.precision > 9;
}

}  // namespace

std::optional<TargetType> parseTargetType(std::string_view typeText) {
    const std::vector<std::string> words = splitWords(typeText).words;
    if (words.empty()) {
        return std::nullopt;
    }
    using Kind = TargetType::Kind;
    TargetType type;
    size_t i = 1;
    const std::string& first = words[0];
    auto next = [&](std::string_view word) {
        if (i < words.size() && words[i] == word) {
            ++i;
            return true;
        }
        return false;
    };
    if (first == "VARCHAR" || first == "CHAR" || first == "CHARACTER" || first == "NCHAR" || first == "NATIONAL") {
        const bool national = first == "NCHAR" || first == "NATIONAL";
        if (first == "NATIONAL") {
            if (!next("CHARACTER")) {
                next("CHAR");
            }
        }
        const bool varying = first == "VARCHAR" || next("VARYING");
        type.kind = varying ? Kind::VarChar : Kind::Char;
        const auto sizes = sizeGroup(words, i);
        type.length = sizes.empty() ? 1 : sizes[0];
        if (national) {
            type.charSet = "ISO8859_1";
        }
    } else if (first == "BLOB") {
        type.kind = Kind::Blob;
        type.textBlob = next("SUB_TYPE") && i < words.size() && (words[i] == "TEXT" || words[i] == "1");
    } else if (first == "SMALLINT") {
        type.kind = Kind::SmallInt;
    } else if (first == "INTEGER" || first == "INT") {
        type.kind = Kind::Integer;
    } else if (first == "BIGINT") {
        type.kind = Kind::BigInt;
    } else if (first == "FLOAT" || first == "REAL") {
        type.kind = Kind::Float;
    } else if (first == "DOUBLE") {
        type.kind = Kind::Double;
    } else if (first == "DATE") {
        type.kind = Kind::Date;
    } else if (first == "TIME") {
        type.kind = Kind::Time;
    } else if (first == "TIMESTAMP") {
        type.kind = Kind::Timestamp;
    } else if (first == "BOOLEAN") {
        type.kind = Kind::Boolean;
    } else if (first == "NUMERIC" || first == "DECIMAL") {
        type.kind = first == "NUMERIC" ? Kind::Numeric : Kind::Decimal;
        const auto sizes = sizeGroup(words, i);
        type.precision = sizes.empty() ? 9 : static_cast<int>(sizes[0]);
        type.scale = sizes.size() > 1 ? static_cast<int>(sizes[1]) : 0;
    } else {
        return std::nullopt;
    }
    for (; i + 2 < words.size(); ++i) {
        if (words[i] == "CHARACTER" && words[i + 1] == "SET") {
            type.charSet = words[i + 2];
            break;
        }
    }
    return type;
}

int bytesPerCharacter(std::string_view charSet) {
    const std::string name = toUpperAscii(charSet);
    for (const auto& wide : kWideCharSets) {
        if (wide.name == name) {
            return wide.bytes;
        }
    }
    return 1;
}

std::string databaseCharSet(std::string_view setting) {
    return setting.empty() ? std::string("UTF8") : toUpperAscii(setting);
}

StoredSize storedSize(const TargetType& type, std::string_view databaseCharSet, bool dialect3) {
    using Kind = TargetType::Kind;
    const int perCharacter = bytesPerCharacter(type.charSet.empty() ? databaseCharSet : type.charSet);
    switch (type.kind) {
        case Kind::Char:
            return {type.length * perCharacter, 1};
        case Kind::VarChar:
            return {type.length * perCharacter + 2, 2};
        case Kind::Boolean:
            return {1, 1};
        case Kind::SmallInt:
            return {2, 2};
        case Kind::Integer:
        case Kind::Float:
        case Kind::Time:
            return {4, 4};
        case Kind::Date:
            // A dialect-1 DATE holds a date and a time, as a TIMESTAMP does.
            return dialect3 ? StoredSize{4, 4} : StoredSize{8, 8};
        case Kind::BigInt:
        case Kind::Double:
        case Kind::Timestamp:
        case Kind::Blob:
            return {8, 8};
        case Kind::Numeric:
        case Kind::Decimal:
            if (isWideExact(type)) {
                return {8, 8};
            }
            // NUMERIC of up to 4 digits is a SMALLINT; DECIMAL always takes at least an INTEGER.
            return type.kind == Kind::Numeric && type.precision <= 4 ? StoredSize{2, 2} : StoredSize{4, 4};
        case Kind::Unknown:
            break;
    }
    return {0, 1};
}

int64_t recordBytes(const std::vector<TargetType>& columns, std::string_view databaseCharSet, bool dialect3) {
    int64_t offset = static_cast<int64_t>((columns.size() + 32) / 32 * 4);
    for (const auto& column : columns) {
        const StoredSize size = storedSize(column, databaseCharSet, dialect3);
        offset = alignUp(offset, size.alignment) + size.bytes;
    }
    return offset;
}

std::optional<int64_t> keySegmentBytes(const TargetType& type, std::string_view databaseCharSet, bool dialect3) {
    using Kind = TargetType::Kind;
    switch (type.kind) {
        case Kind::Blob:
            return std::nullopt;
        case Kind::Char:
        case Kind::VarChar:
            return type.length * bytesPerCharacter(type.charSet.empty() ? databaseCharSet : type.charSet);
        case Kind::BigInt:
            return 10;
        case Kind::Numeric:
        case Kind::Decimal:
            // In dialect 1 a wide exact number is a double, which keys as every other number.
            return isWideExact(type) && dialect3 ? 10 : 8;
        case Kind::Boolean:
            return 1;
        case Kind::Unknown:
            return 0;
        default:
            return 8;
    }
}

int64_t indexKeyBytes(const std::vector<int64_t>& segmentBytes) {
    if (segmentBytes.size() == 1) {
        return segmentBytes[0];
    }
    int64_t total = 0;
    for (int64_t bytes : segmentBytes) {
        total += (bytes + 3) / 4 * 5;
    }
    return total;
}

int64_t maxKeyCharacters(std::string_view charSet) {
    return kMaxIndexKeyBytes / bytesPerCharacter(charSet);
}

}  // namespace tessel

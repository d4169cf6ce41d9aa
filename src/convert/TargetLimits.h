#pragma once

// What the target engine stores for a column type, and the limits a table and an index must stay within. The
// numbers were measured with the embedded Firebird 3.0.11 in databases of 4096-byte pages, the page size every
// run creates its database with (see TargetLimits.cpp for the measurements).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// The page size a run creates its database with.
inline constexpr int kTargetPageSize = 4096;
// The widest index key for that page size, in bytes.
inline constexpr int64_t kMaxIndexKeyBytes = 1015;
// The widest row (record) a table may have, in bytes.
inline constexpr int64_t kMaxRecordBytes = 65535;
// The widest CHAR, in bytes (the widest VARCHAR is kMaxVarcharBytes, in ColumnTypes.h).
inline constexpr int64_t kMaxCharBytes = 32767;
// The most digits of an exact NUMERIC or DECIMAL.
inline constexpr int kMaxNumericPrecision = 18;

// A column type as a script writes it.
struct TargetType {
    enum class Kind {
        Unknown,  // a type the check does not know (left out of every size)
        Char,
        VarChar,
        Blob,
        SmallInt,
        Integer,
        BigInt,
        Float,
        Double,
        Date,
        Time,
        Timestamp,
        Numeric,
        Decimal,
        Boolean
    };
    Kind kind = Kind::Unknown;
    int64_t length = 0;  // characters of a CHAR or VARCHAR
    int precision = 0;   // of a NUMERIC or DECIMAL
    int scale = 0;
    std::string charSet;  // the column's own character set in capitals; empty: the database's
    bool textBlob = false;

    bool isText() const { return kind == Kind::Char || kind == Kind::VarChar; }
};

// Reads a type from its words ("VARCHAR(40) CHARACTER SET OCTETS", "NUMERIC(18, 4)", "BLOB SUB_TYPE TEXT");
// nothing for a text that is no type this check knows (a domain name, say).
std::optional<TargetType> parseTargetType(std::string_view typeText);

// The most bytes one character of a character set takes (4 for UTF8, 1 for single-byte sets and NONE).
int bytesPerCharacter(std::string_view charSet);

// The character set a run creates its database with: the setting, or UTF8 when it is empty.
std::string databaseCharSet(std::string_view setting);

// The bytes a column takes in a row and the boundary it is aligned to, for the database's character set and
// dialect.
struct StoredSize {
    int64_t bytes = 0;
    int64_t alignment = 1;
};
StoredSize storedSize(const TargetType& type, std::string_view databaseCharSet, bool dialect3);

// The bytes of a row with these columns in this order: the null flags, then every column at its alignment.
int64_t recordBytes(const std::vector<TargetType>& columns, std::string_view databaseCharSet, bool dialect3);

// The bytes one column takes as a segment of an index key; nothing for a type no index can hold (a BLOB).
std::optional<int64_t> keySegmentBytes(const TargetType& type, std::string_view databaseCharSet, bool dialect3);

// The bytes of an index key over segments of these widths: a single column as it is, each column of a
// compound key rounded up to whole groups of four bytes that take five.
int64_t indexKeyBytes(const std::vector<int64_t>& segmentBytes);

// The most characters of a text column of this character set that an index key of one column holds.
int64_t maxKeyCharacters(std::string_view charSet);

}  // namespace tessel

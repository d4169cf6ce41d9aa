#pragma once

// How a column's declared type becomes an ADO type, and which values of the column's storage classes the
// reader accepts for it. SQLite keeps any value in any column; the declared type only gives the column an
// affinity. The target type follows the declaration, and each value is then read by its own storage class.

#include <cstdint>
#include <string_view>

namespace tessel::source::sqlite {

// What a column's values become.
enum class ValueKind {
    Integer,    // integers only
    Double,     // reals, and integers as themselves
    Decimal,    // integers and reals as exact decimals within the declared precision and scale
    Boolean,    // integers (not zero is true) and the words true/false, yes/no, on/off
    Date,       // text dates without a time of day
    Time,       // text times of day
    Timestamp,  // text dates with or without a time of day
    Text,       // text, and numbers as their exact text
    Bytes,      // blobs, and text as its bytes
    Any,        // each value as its storage class gives it (computed result columns)
};

struct SqliteType {
    int adoType;
    ValueKind kind;
    bool fixedLength;
    int64_t definedSize;
    int precision;
    int scale;
};

// The type of a column declared as `declared` ("VARCHAR(40)", "NUMERIC(12,2)", "" for none).
SqliteType sqliteTypeOf(std::string_view declared);

}  // namespace tessel::source::sqlite

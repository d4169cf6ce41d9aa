#pragma once

// How the server's column types become ADO type numbers, and how a value of each is read from a result in the
// binary protocol. The catalog (information_schema) and a result's field descriptions give the same answer
// for the same column.

#include <mysql.h>

#include <string_view>

namespace tessel::source::mariadb {

enum class ReadKind {
    Integer,         // any integer that fits 64 bits signed
    UnsignedBigInt,  // BIGINT UNSIGNED: exact decimal text, it goes beyond 2^63 - 1
    Boolean,         // TINYINT(1), what BOOL declares: any number but 0 is true
    Bits,            // BIT(n): the bits as an unsigned integer
    BitsBoolean,     // BIT(1)
    Decimal,         // DECIMAL and NUMERIC: the server's exact decimal text
    Single,          // FLOAT: the 4 bytes themselves
    Double,          // DOUBLE: the 8 bytes themselves
    Date,            // DATE
    Time,            // TIME: a time of day, or the row's error beyond one
    DateTime,        // DATETIME, TIMESTAMP
    Text,            // character data, UTF-8
    Bytes,           // binary data
};

struct ColumnType {
    int adoType;
    ReadKind read;
    bool fixedLength;
};

// A column as information_schema.COLUMNS describes it: DATA_TYPE ("int"), COLUMN_TYPE ("int(10) unsigned",
// "tinyint(1)", "bit(8)"), and NUMERIC_PRECISION (the bits of a BIT).
ColumnType catalogColumnType(std::string_view dataType, std::string_view columnType, long long numericPrecision);

// A field of a result as the server describes it.
ColumnType resultColumnType(const MYSQL_FIELD& field);

// The ADO type of a BIT(n).
ColumnType bitColumnType(unsigned long bits);

// A referential rule of information_schema ("CASCADE", "SET NULL"…) to the ADO rule number.
int adoRuleOf(std::string_view rule);

}  // namespace tessel::source::mariadb

#pragma once

// How PostgreSQL types become ADO type numbers, and how their text form becomes a value. A pure mapping: the
// catalog and the row sets both use it, so a column and its values always agree.

#include <cstdint>
#include <string>
#include <string_view>

#include "source/Variant.h"

namespace tessel::source::postgres {

// How the text of a value is read.
enum class ValueKind { Text, Integer, Boolean, Single, Double, Decimal, Date, Time, Timestamp, TimestampUtc, Bytes };

struct PgColumnType {
    int adoType;
    ValueKind kind;
    bool fixedLength = false;
    int64_t definedSize = 0;
    int precision = 0;
    int scale = 0;
};

// The type's object id (a domain already resolved to its base type) and its modifier (-1 for none). Types
// without an own mapping (arrays, enums, json, network addresses, ranges…) are long text.
PgColumnType columnType(unsigned typeOid, int typmod, int moneyScale);

// The width of an interval's text in the session's style ("postgres"), for the longest interval there is.
constexpr int kIntervalTextWidth = 80;

// The money type's object id: statements read it converted to an exact decimal.
constexpr unsigned kMoneyOid = 790;

// Stores the text form of a value into `value`. Returns empty for a sound value; otherwise why no target
// holds it (infinity, a BC date, NaN…), and the value is then kept as its text.
std::string_view setValue(Variant& value, ValueKind kind, std::string_view text);

}  // namespace tessel::source::postgres

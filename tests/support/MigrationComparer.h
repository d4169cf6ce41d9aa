#pragma once

// Checks a finished migration value by value: every row of every source table, read through the source layer,
// against its target table, read through the Firebird layer. Both sides are turned into one canonical text
// per value, chosen by the target column's type, and the tables compared as multisets of rows:
// - NULL stays apart from every text, the empty one included;
// - numbers as exact decimal text ("12.50" and "12.5" are one value); a floating-point value as the shortest
//   decimal that reads back as the same number, at the precision of its target column (so an integer that a
//   double cannot hold shows as the different number the double keeps);
// - dates "yyyy-mm-dd", times "hh:nn:ss.ffff", timestamps both, cut to the 1/10,000 s the target keeps;
// - text as UTF-8 (a CHAR column without its padding), blobs as bytes, Booleans as 1 and 0.
// Source rows that the source layer itself reports as unreadable (RowSet::rowError) are collected apart; a
// migration writes none of them.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/ConvertInfoUnit.h"
#include "core/Decimal.h"
#include "core/Strings.h"
#include "firebird/Database.h"
#include "firebird/Query.h"
#include "firebird/Transaction.h"
#include "source/Source.h"

namespace tessel::testing {

namespace comparer {

using Value = std::optional<std::string>;  // nullopt: NULL
using Row = std::vector<Value>;

// Firebird's RDB$FIELD_TYPE numbers.
enum TargetType : int {
    fbSmallInt = 7,
    fbInteger = 8,
    fbFloat = 10,
    fbDate = 12,
    fbTime = 13,
    fbChar = 14,
    fbBigInt = 16,
    fbBoolean = 23,
    fbDouble = 27,
    fbTimestamp = 35,
    fbVarChar = 37,
    fbBlob = 261,
};

struct TargetColumn {
    std::string name;
    int type = 0;
};

// A decimal text in one form: no leading zeros, no trailing fraction zeros, no "-0"; other text as it is.
inline std::string canonicalDecimal(std::string_view text) {
    const std::string trimmed = trim(text);
    const auto decimal = Decimal::parse(trimmed);
    if (!decimal) {
        return std::string(text);
    }
    std::string_view whole = decimal->wholeDigits();
    std::string_view fraction = decimal->fractionDigits();
    while (!whole.empty() && whole.front() == '0') {
        whole.remove_prefix(1);
    }
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
    std::string out = decimal->negative() ? "-" : "";
    out += whole.empty() ? std::string_view("0") : whole;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return out;
}

template <typename T>
std::string shortestDecimal(T value) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return ec == std::errc() ? canonicalDecimal(std::string_view(buffer, static_cast<size_t>(end - buffer)))
                             : std::string("<unprintable number>");
}

// A floating-point text (the target's, or a number the source keeps as text) at the column's precision.
inline std::string canonicalFloating(std::string_view text, bool single) {
    double d = 0;
    const std::string trimmed = trim(text);
    auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), d);
    if (ec != std::errc() || end != trimmed.data() + trimmed.size()) {
        return std::string(text);
    }
    return single ? shortestDecimal(static_cast<float>(d)) : shortestDecimal(d);
}

inline std::string fraction4(int tenThousandths) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, ".%04d", tenThousandths);
    return buffer;
}

// A date-time cut to the target's 1/10,000 s, in the target column's form.
inline std::string canonicalDateTime(const source::DateTime& v, int targetType) {
    char date[40];
    char time[40];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", v.year, v.month, v.day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", v.hour, v.minute, v.second);
    const std::string clock = time + fraction4(v.microsecond / 100);
    if (targetType == fbDate) {
        return date;
    }
    if (targetType == fbTime) {
        return clock;
    }
    return std::string(date) + " " + clock;
}

// The target's own text of a time or timestamp ("hh:nn:ss[.ffff]") with the fraction always written.
inline std::string canonicalTargetClock(std::string text) {
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos && text.find('.', colon) == std::string::npos) {
        text += ".0000";
    }
    return text;
}

inline bool isExactNumberType(int type) {
    return type == fbSmallInt || type == fbInteger || type == fbBigInt;
}

// The canonical text of a source value bound for a target column of this type.
inline Value canonicalSource(const source::Field& field, int targetType) {
    using Kind = source::Variant::Kind;
    const source::Variant& v = field.value;
    if (v.isNull()) {
        return std::nullopt;
    }
    switch (v.kind()) {
        case Kind::Null:
            return std::nullopt;
        case Kind::Boolean:
            return std::string(v.boolValue() ? "1" : "0");
        case Kind::Integer:
            // Exact whatever the target holds: a floating-point column shows the digits it really keeps.
            return std::to_string(v.intValue());
        case Kind::Decimal:
            return canonicalDecimal(v.stringValue());
        case Kind::Double:
            if (targetType == fbFloat) {
                return shortestDecimal(static_cast<float>(v.doubleValue()));
            }
            return shortestDecimal(v.doubleValue());
        case Kind::DateTime:
            if (targetType == fbDate || targetType == fbTime || targetType == fbTimestamp) {
                return canonicalDateTime(v.dateTimeValue(), targetType);
            }
            return v.toText();
        case Kind::Text:
            if (isExactNumberType(targetType)) {
                return canonicalDecimal(v.stringValue());
            }
            if (targetType == fbFloat || targetType == fbDouble) {
                return canonicalFloating(v.stringValue(), targetType == fbFloat);
            }
            if (targetType == fbChar) {
                const std::string& s = v.stringValue();
                return s.substr(0, s.find_last_not_of(' ') + 1);
            }
            return v.stringValue();
        case Kind::Bytes:
            return v.stringValue();
    }
    return v.toText();
}

// The canonical text of a target value as the client reads it; `decimalText` for a text column that keeps the
// numbers of a source's exact numeric column.
inline Value canonicalTarget(firebird::Query& q, size_t index, int type, bool decimalText) {
    if (q.isNull(index)) {
        return std::nullopt;
    }
    std::string text = q.asText(index);
    switch (type) {
        case fbSmallInt:
        case fbInteger:
        case fbBigInt:
            return canonicalDecimal(text);
        case fbFloat:
        case fbDouble:
            return canonicalFloating(text, type == fbFloat);
        case fbTime:
        case fbTimestamp:
            return canonicalTargetClock(std::move(text));
        case fbBoolean:
            return std::string(text == "True" ? "1" : "0");
        default:
            return decimalText ? canonicalDecimal(text) : text;
    }
}

inline std::string describe(const Row& row, const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < row.size(); ++i) {
        out += i == 0 ? "" : ", ";
        out += names[i] + "=";
        if (!row[i]) {
            out += "NULL";
        } else if (row[i]->size() > 80) {
            out += "<" + std::to_string(row[i]->size()) + " bytes starting \"" + row[i]->substr(0, 40) + "\">";
        } else {
            out += "\"" + *row[i] + "\"";
        }
    }
    return out;
}

// The name under which the target's catalog keeps a table named as statements write it.
inline std::string storedName(const std::string& sqlName) {
    if (sqlName.size() >= 2 && sqlName.front() == '"' && sqlName.back() == '"') {
        return replaceAll(sqlName.substr(1, sqlName.size() - 2), "\"\"", "\"");
    }
    return toUpperAscii(sqlName);
}

}  // namespace comparer

// What one comparison found.
struct MigrationComparison {
    std::map<std::string, size_t> rowsCompared;  // source table -> rows read whole from the source
    std::vector<std::string> rowErrors;          // the source layer's own text of every unreadable source row
    std::vector<std::string> differences;        // empty when every value arrived as it left

    std::string differenceText() const {
        std::string out;
        for (const auto& d : differences) {
            out += d + "\n";
        }
        return out;
    }
};

struct CompareOptions {
    size_t shownRows = 5;  // rows shown per table and side when they differ
};

// Compares every table the source catalog lists as "TABLE" and the migration's settings include with the
// target table the name map gave it. `info` is the script file the migration ran (its name map and tables).
inline MigrationComparison compareMigration(const TConvertInfo& info, firebird::Database& target,
                                            const CompareOptions& options = {}) {
    using namespace comparer;
    MigrationComparison result;
    auto catalog = source::openCatalog(info.SourceConnectionString);
    firebird::Transaction transaction(target);
    transaction.start();
    for (size_t t = 0; t < catalog->tableCount(); ++t) {
        const source::Table& table = catalog->table(t);
        if (table.type() != "TABLE" || !info.IsTableIncluded(table.name())) {
            continue;
        }
        const std::string targetTable = info.KnownTableName(table.name());
        std::vector<TargetColumn> columns;
        {
            firebird::Query q(target, transaction);
            q.setSql(
                "SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON "
                "f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE WHERE rf.RDB$RELATION_NAME = :relation ORDER BY "
                "rf.RDB$FIELD_POSITION");
            q.paramByName("relation").setText(storedName(targetTable));
            q.execute();
            while (q.fetch()) {
                columns.push_back({q.asText(0), std::stoi(q.asText(1))});
            }
        }
        if (columns.empty()) {
            result.differences.push_back("table \"" + table.name() + "\": no target table " + targetTable);
            continue;
        }

        auto rows = catalog->connection().execute("SELECT * FROM [" + replaceAll(table.name(), "]", "]]") + "]");
        std::vector<int> fieldOf;
        std::vector<std::string> names;
        std::vector<bool> decimalText;
        for (const auto& c : columns) {
            const std::string sourceColumn = info.SourceColumnName(table.name(), c.name);
            fieldOf.push_back(rows->fieldIndex(sourceColumn));
            names.push_back(sourceColumn);
            if (fieldOf.back() < 0) {
                result.differences.push_back("table \"" + table.name() + "\": target column " + c.name +
                                             " has no source column \"" + sourceColumn + "\"");
                decimalText.push_back(false);
                continue;
            }
            const int sourceType = rows->field(static_cast<size_t>(fieldOf.back())).type;
            decimalText.push_back(source::isNumericAdoType(sourceType) && sourceType != source::adSingle &&
                                  sourceType != source::adDouble);
        }
        if (rows->fieldCount() != columns.size()) {
            result.differences.push_back("table \"" + table.name() + "\": " + std::to_string(rows->fieldCount()) +
                                         " source columns, " + std::to_string(columns.size()) + " target columns");
        }
        if (std::find(fieldOf.begin(), fieldOf.end(), -1) != fieldOf.end()) {
            continue;
        }

        std::vector<Row> sourceRows;
        for (; !rows->eof(); rows->moveNext()) {
            if (!rows->rowError().empty()) {
                result.rowErrors.push_back(rows->rowError());
                continue;
            }
            Row row;
            for (size_t i = 0; i < columns.size(); ++i) {
                row.push_back(canonicalSource(rows->field(static_cast<size_t>(fieldOf[i])), columns[i].type));
            }
            sourceRows.push_back(std::move(row));
        }
        result.rowsCompared[table.name()] = sourceRows.size();

        std::vector<Row> targetRows;
        {
            firebird::Query q(target, transaction);
            q.setSql("SELECT * FROM " + targetTable);
            q.execute();
            while (q.fetch()) {
                Row row;
                for (size_t i = 0; i < columns.size(); ++i) {
                    row.push_back(canonicalTarget(q, i, columns[i].type, decimalText[i]));
                }
                targetRows.push_back(std::move(row));
            }
        }

        std::sort(sourceRows.begin(), sourceRows.end());
        std::sort(targetRows.begin(), targetRows.end());
        std::vector<Row> onlySource;
        std::vector<Row> onlyTarget;
        std::set_difference(sourceRows.begin(), sourceRows.end(), targetRows.begin(), targetRows.end(),
                            std::back_inserter(onlySource));
        std::set_difference(targetRows.begin(), targetRows.end(), sourceRows.begin(), sourceRows.end(),
                            std::back_inserter(onlyTarget));
        for (const auto& [side, list] : {std::pair{"source", &onlySource}, std::pair{"target", &onlyTarget}}) {
            for (size_t i = 0; i < list->size() && i < options.shownRows; ++i) {
                result.differences.push_back("table \"" + table.name() + "\", only in the " + side + ": " +
                                             describe((*list)[i], names));
            }
            if (list->size() > options.shownRows) {
                result.differences.push_back("table \"" + table.name() +
                                             "\": " + std::to_string(list->size() - options.shownRows) +
                                             " more rows only in the " + side);
            }
        }
    }
    transaction.commit();
    return result;
}

}  // namespace tessel::testing

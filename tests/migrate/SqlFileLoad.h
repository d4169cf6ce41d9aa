#pragma once

// Reading two targets for comparison: the one a database run filled and the one isql made by loading the SQL
// file of the same migration. Each table's rows are read through the engine's client and sorted.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/Strings.h"
#include "support/TargetRows.h"
#include "support/TestDatabase.h"

namespace tessel::testing {

// The user tables of a target, each with its rows sorted (a multiset) and its CHAR(1) columns marked.
struct TargetTables {
    std::map<std::string, Rows> rows;
    std::map<std::string, std::vector<bool>> charOne;
};

inline TargetTables readTargetTables(const std::string& file, int dialect) {
    TargetTables out;
    auto db = connectTestUser(file, dialect, "UTF8");
    const Rows tables = readRows(*db,
                                 "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND "
                                 "RDB$VIEW_BLR IS NULL");
    for (const auto& t : tables) {
        const std::string& name = t[0];
        // Dialect 1 has no quoted names (its tables here have plain ones).
        const std::string quoted = dialect == 3 ? "\"" + replaceAll(name, "\"", "\"\"") + "\"" : name;
        Rows rows = readRows(*db, "SELECT * FROM " + quoted);
        std::sort(rows.begin(), rows.end());
        out.rows[name] = std::move(rows);
        const Rows types =
            readRows(*db,
                     "SELECT F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS R JOIN "
                     "RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = '" +
                         replaceAll(name, "'", "''") + "' ORDER BY R.RDB$FIELD_POSITION");
        for (const auto& type : types) {
            out.charOne[name].push_back(type[0] == "14" && type[1] == "1");
        }
    }
    return out;
}

// A Boolean column as the file loads it ('T'/'F') read as the database run stores it (1/0): only in CHAR(1)
// columns that hold nothing else.
inline void normaliseBooleans(TargetTables& tables) {
    for (auto& [name, rows] : tables.rows) {
        const auto& charOne = tables.charOne[name];
        for (size_t c = 0; c < charOne.size(); ++c) {
            const bool boolean = charOne[c] && std::all_of(rows.begin(), rows.end(), [&](const auto& row) {
                                     return row[c] == "T" || row[c] == "F" || row[c] == "<null>";
                                 });
            if (boolean) {
                for (auto& row : rows) {
                    row[c] = row[c] == "T" ? "1" : row[c] == "F" ? "0" : row[c];
                }
            }
        }
        std::sort(rows.begin(), rows.end());
    }
}

// Compares the target a database run stored with the one isql loaded from the SQL file: the same tables with the
// same rows, Booleans aside.
inline void expectSameTargets(const std::string& stored, const std::string& loaded, int dialect) {
    TargetTables expected = readTargetTables(stored, dialect);
    TargetTables actual = readTargetTables(loaded, dialect);
    normaliseBooleans(expected);
    normaliseBooleans(actual);
    EXPECT_EQ(actual.rows.size(), expected.rows.size());
    for (const auto& [name, rows] : expected.rows) {
        SCOPED_TRACE("table " + name);
        EXPECT_EQ(actual.rows[name], rows);
    }
}

// The rows of a table of a target read as readTargetTables does, by the name a run reports (as written, or in
// upper case when the target keeps it so); nullptr when there is no such table.
inline const Rows* findTargetTable(const TargetTables& tables, std::string name) {
    if (auto it = tables.rows.find(name); it != tables.rows.end()) {
        return &it->second;
    }
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        name = replaceAll(name.substr(1, name.size() - 2), "\"\"", "\"");
    } else {
        name = toUpperAscii(name);
    }
    const auto it = tables.rows.find(name);
    return it == tables.rows.end() ? nullptr : &it->second;
}

}  // namespace tessel::testing

#pragma once

// Reads a Firebird database back as text for comparisons: every row of a query, each column as its text
// ("<null>" for NULL).

#include <string>
#include <vector>

#include "firebird/Database.h"
#include "firebird/Query.h"
#include "firebird/Transaction.h"
#include "support/TestDatabase.h"

namespace tessel::testing {

using Rows = std::vector<std::vector<std::string>>;

// In a transaction the caller holds.
inline Rows readRows(firebird::Database& db, firebird::Transaction& tr, const std::string& sql) {
    firebird::Query q(db, tr);
    q.setSql(sql);
    q.execute();
    Rows out;
    while (q.fetch()) {
        std::vector<std::string> row;
        for (size_t i = 0; i < q.columnCount(); ++i) {
            row.push_back(q.isNull(i) ? "<null>" : q.asText(i));
        }
        out.push_back(std::move(row));
    }
    return out;
}

// In a transaction of its own, committed after.
inline Rows readRows(firebird::Database& db, const std::string& sql) {
    firebird::Transaction tr(db);
    tr.start();
    Rows out = readRows(db, tr, sql);
    tr.commit();
    return out;
}

// Runs one statement as it stands (DDL, an UPDATE) in a transaction of its own, committed after.
inline void executeStatement(firebird::Database& db, const std::string& sql) {
    firebird::Transaction tr(db);
    tr.start();
    firebird::Query q(db, tr);
    q.setSql(sql);
    q.executeImmediate();
    tr.commit();
}

// On an attachment of its own as the test user (no connection character set).
inline Rows readRows(const std::string& fileName, int dialect, const std::string& sql) {
    auto db = connectTestUser(fileName, dialect);
    return readRows(*db, sql);
}

}  // namespace tessel::testing

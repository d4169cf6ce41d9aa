/*
 * Builds a forward-only row set over one Statement. The constructor types each result column,
 * steps to the first row and reads it; moveNext steps again and refills the same fields. readRow
 * gathers each failing column of a row into one rowError message through fail, while the other
 * fields still hold their values. The statement is finalized as soon as the rows run out or close
 * is called.
 */
#include "source/sqlite/SqliteRowSet.h"

#include "source/sqlite/SqliteValues.h"

namespace tessel::source::sqlite {

namespace {

// The type a computed column's first value suggests; the values themselves are read as they come.
int adoTypeOfStorage(int storage) {
    // NULL, and any other storage code, leave the column as adVariant.
    switch (storage) {
        case SQLITE_INTEGER:
            return adBigInt;
        case SQLITE_FLOAT:
            return adDouble;
        case SQLITE_TEXT:
            return adLongVarChar;
        case SQLITE_BLOB:
            return adLongVarBinary;
        default:
            return adVariant;
    }
}

}  // namespace

SqliteRowSet::SqliteRowSet(std::shared_ptr<Database> database, const std::string& sql, const std::string& shownText,
                           std::string origin, bool untypedAsText)
    : m_stmt(std::move(database), sql, shownText), m_origin(std::move(origin)) {
    sqlite3_stmt* stmt = m_stmt.get();
    const int count = sqlite3_column_count(stmt);
    m_fields.resize(static_cast<size_t>(count));
    m_types.reserve(m_fields.size());
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        const char* declared = sqlite3_column_decltype(stmt, i);
        SqliteType type{adVariant, ValueKind::Any, false, 0, 0, 0};
        // A declared type, or a column taken from a table, gets its type from sqliteTypeOf, where
        // an empty declaration means text. The column stays Any only when it is computed and
        // untypedAsText is unset.
        if (declared != nullptr || untypedAsText || sqlite3_column_table_name(stmt, i) != nullptr) {
            type = sqliteTypeOf(declared != nullptr ? declared : "");
        }
        m_types.push_back(type);
        Field& field = m_fields[static_cast<size_t>(i)];
        field.name = name != nullptr ? name : "";
        field.type = type.adoType;
    }
    // m_eof starts true, so a statement with no rows stays at its end. A statement with no columns
    // is treated as ended even when it returns a row.
    if (m_stmt.step()) {
        m_eof = count == 0;
        if (!m_eof) {
            for (int i = 0; i < count; ++i) {
                // An Any column's reported type comes from the first row's storage class alone;
                // later rows may hold other classes.
                if (m_types[static_cast<size_t>(i)].kind == ValueKind::Any) {
                    m_fields[static_cast<size_t>(i)].type = adoTypeOfStorage(sqlite3_column_type(stmt, i));
                }
            }
            readRow();
        }
    }
    // Finalizing at once releases the read on the file when there is nothing to read.
    if (m_eof) {
        m_stmt.finalize();
    }
}

void SqliteRowSet::moveNext() {
    if (m_eof) {
        return;
    }
    if (m_stmt.step()) {
        readRow();
        return;
    }
    close();
}

void SqliteRowSet::close() {
    m_stmt.finalize();  // ends the read at once, so that the file is not held
    m_eof = true;
}

void SqliteRowSet::readRow() {
    // Clearing first keeps one row's failures from carrying over to the next.
    m_error.clear();
    sqlite3_stmt* stmt = m_stmt.get();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (const char* why = readValue(stmt, static_cast<int>(i), m_types[i], m_fields[i].value)) {
            fail(i, why);
        }
    }
}

void SqliteRowSet::fail(size_t index, const char* why) {
    // Example: a real 1.5 in INTEGER column c of table "t" adds: Column "c" of table "t": the
    // value 1.5 is not a whole number.
    const std::string shown = describeValue(m_stmt.get(), static_cast<int>(index));
    if (!m_error.empty()) {
        m_error += "; ";
    }
    m_error += "Column \"" + m_fields[index].name + "\" of " + m_origin + ": the value " + shown + " " + why;
    // The field keeps the value itself where it is text that can be shown, else the form the message shows.
    sqlite3_stmt* stmt = m_stmt.get();
    const int column = static_cast<int>(index);
    if (sqlite3_column_type(stmt, column) == SQLITE_TEXT) {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const std::string_view text(data, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
        if (isValidUtf8(text)) {
            m_fields[index].value.setText(text);
            return;
        }
    }
    m_fields[index].value.setText(shown);
}

}  // namespace tessel::source::sqlite

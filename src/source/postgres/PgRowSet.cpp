#include "source/postgres/PgRowSet.h"

#include <cctype>

#include "core/Strings.h"

namespace tessel::source::postgres {

namespace {

// Rows per round trip: few enough that a batch of wide rows stays small, many enough to keep the line busy.
constexpr int kBatchRows = 1000;
// How much of a failing value a row error quotes.
constexpr size_t kShownValueBytes = 200;

// Whether the server can run the statement as a cursor (it returns rows).
bool isQuery(std::string_view sql) {
    std::string_view text = sql;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                             text.front() == '\n' || text.front() == '(')) {
        text.remove_prefix(1);
    }
    for (std::string_view word : {"SELECT", "WITH", "VALUES", "TABLE"}) {
        if (startsWithIgnoreCase(text, word) &&
            (text.size() == word.size() ||
             !(std::isalnum(static_cast<unsigned char>(text[word.size()])) || text[word.size()] == '_'))) {
            return true;
        }
    }
    return false;
}

std::string shown(std::string_view value) {
    if (value.size() <= kShownValueBytes) {
        return std::string(value);
    }
    return utf8LeftBytes(value, kShownValueBytes) + "...";
}

}  // namespace

PgRowSet::PgRowSet(std::shared_ptr<Session> session, const std::string& statement, const std::string& sql,
                   std::string origin)
    : m_session(std::move(session)), m_statement(statement), m_origin(std::move(origin)) {
    const int moneyScale = m_session->moneyScale();
    try {
        if (isQuery(sql)) {
            m_cursor = m_session->openCursor(sql);
            fetchBatch();
        } else {
            m_result = m_session->query(sql);
            m_rows = PQresultStatus(m_result.get()) == PGRES_TUPLES_OK ? PQntuples(m_result.get()) : 0;
            m_lastBatch = true;
        }
    } catch (const SourceError& e) {
        close();
        throw SourceError("Could not run the statement \"" + statement + "\": " + e.message(), e.number());
    }
    describe(moneyScale);
    m_eof = m_rows == 0;
    if (m_eof) {
        close();
    } else {
        readRow();
    }
}

PgRowSet::~PgRowSet() {
    close();
}

void PgRowSet::describe(int moneyScale) {
    const int count = m_result ? PQnfields(m_result.get()) : 0;
    m_fields.resize(static_cast<size_t>(count));
    m_kinds.resize(m_fields.size());
    for (int i = 0; i < count; ++i) {
        PgColumnType type = columnType(PQftype(m_result.get(), i), PQfmod(m_result.get(), i), moneyScale);
        Field& field = m_fields[static_cast<size_t>(i)];
        field.name = PQfname(m_result.get(), i);
        field.type = type.adoType;
        m_kinds[static_cast<size_t>(i)] = type.kind;
    }
}

void PgRowSet::fetchBatch() {
    try {
        m_result = m_session->fetch(m_cursor, kBatchRows);
    } catch (const SourceError& e) {
        close();
        throw SourceError("Could not read the rows of " + m_origin + ": " + e.message(), e.number());
    }
    m_rows = PQntuples(m_result.get());
    m_row = 0;
    m_lastBatch = m_rows < kBatchRows;
}

void PgRowSet::moveNext() {
    if (m_eof) {
        return;
    }
    if (++m_row >= m_rows) {
        if (m_lastBatch) {
            close();
            return;
        }
        fetchBatch();
        if (m_rows == 0) {
            close();
            return;
        }
    }
    readRow();
}

void PgRowSet::close() {
    m_eof = true;
    if (!m_cursor.empty()) {
        m_session->closeCursor(m_cursor);
        m_cursor.clear();
    }
}

void PgRowSet::readRow() {
    m_rowError.clear();
    PGresult* result = m_result.get();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const int column = static_cast<int>(i);
        Variant& value = m_fields[i].value;
        if (PQgetisnull(result, m_row, column)) {
            value.setNull();
            continue;
        }
        std::string_view text(PQgetvalue(result, m_row, column),
                              static_cast<size_t>(PQgetlength(result, m_row, column)));
        std::string_view why = setValue(value, m_kinds[i], text);
        if (!why.empty() && m_rowError.empty()) {
            m_rowError = "In " + m_origin + ", column \"" + m_fields[i].name + "\": the value \"" + shown(text) +
                         "\" " + std::string(why);
        }
    }
}

}  // namespace tessel::source::postgres

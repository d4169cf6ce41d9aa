/*
 * Serves a text table's rows one record at a time, and builds a MAX row set from them. The
 * constructor makes one field per column. When rows are wanted, it opens a RecordReader, skips the
 * header record and loads the first row. moveNext() loads each next row until the reader runs out.
 */
#include "source/text/TextRowSet.h"

#include "core/Format.h"
#include "core/Strings.h"
#include "source/SimpleStatement.h"

namespace tessel::source::text {

namespace {

// A short form of a value for a message.
std::string shown(std::string_view value) {
    // Cuts after 60 UTF-8 characters, so a 100-character value shows as its first 60 and "...";
    // chars[60] is where the 61st begins.
    constexpr size_t kMaxShown = 60;
    if (utf8Length(value) <= kMaxShown) {
        return std::string(value);
    }
    auto chars = utf8Chars(value);
    return std::string(value.substr(0, static_cast<size_t>(chars[kMaxShown].data() - value.data()))) + "...";
}

}  // namespace

TextRowSet::TextRowSet(TextTable table, bool withRows) : m_table(std::move(table)) {
    for (const auto& c : m_table.columns) {
        m_fields.push_back({c.name, c.adoType, {}});
    }
    if (!withRows) {
        return;
    }
    m_reader.emplace(m_table.file, m_table.records);
    // A file holding only the header record leaves the row set at its end.
    if (m_table.firstRowHasNames && !m_reader->next()) {
        return;
    }
    m_eof = false;
    load();
}

void TextRowSet::moveNext() {
    if (!m_eof) {
        load();
    }
}

void TextRowSet::close() {
    m_reader.reset();
    m_eof = true;
}

double TextRowSet::fractionRead() const {
    if (!m_reader) {
        return 1.0;
    }
    return m_reader->fractionRead();
}

void TextRowSet::load() {
    m_rowError.clear();
    if (!m_reader->next()) {
        m_eof = true;
        return;
    }
    const size_t present = m_reader->fieldCount();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        Variant& value = m_fields[i].value;
        // A record with fewer fields than columns gives NULL for the rest; extra fields are
        // ignored.
        if (i >= present) {
            value.setNull();
            continue;
        }
        const TextColumn& column = m_table.columns[i];
        std::string_view text = m_reader->field(i);
        // An empty field is NULL, except a quoted one in a text column, which is an empty text.
        if (text.empty() && !(column.kind == ValueKind::Text && m_reader->quoted(i))) {
            value.setNull();
        } else if (!convertValue(column.kind, text, value, m_table.format, m_scratch)) {
            // The row fails, not the table: the value is kept as it stands so that nothing is taken for it.
            if (m_rowError.empty()) {
                m_rowError = Format("File %s, line %d, column %s: \"%s\" is not a valid %s value",
                                    m_table.file.string(), m_reader->line(), column.name, shown(text), column.typeName);
                if (!column.written.empty()) {
                    m_rowError += Format(" (the file's section says: %s)", column.written);
                }
            }
            value.setText(text);
        }
    }
}

std::unique_ptr<RowSet> maxRowSet(TextTable table, size_t column, bool withRows) {
    // The column is copied because the table is moved into the row set.
    const TextColumn c = table.columns.at(column);
    Maximum result;
    TextRowSet rows(std::move(table), withRows);
    for (; !rows.eof(); rows.moveNext()) {
        const Variant& v = rows.field(column).value;
        // A value that did not convert has no place in the order.
        if (rows.rowError().empty() || c.kind == ValueKind::Text || v.kind() != Variant::Kind::Text) {
            result.offer(v);
        }
    }
    return result.rowSet(c.adoType);
}

}  // namespace tessel::source::text

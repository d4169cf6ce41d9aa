#include "source/mariadb/MariaDbRowSet.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/Format.h"
#include "source/SingleValue.h"

namespace tessel::source::mariadb {

namespace {

// A value's first buffer: the column's size where it is small, else a start that grows to the longest value.
constexpr unsigned long kFirstBuffer = 256;
constexpr unsigned long kLargestFirstBuffer = 4096;

void appendUnsigned(std::string& out, unsigned long long v) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, end);
}

void appendPadded(std::string& out, unsigned long v, int width) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
    for (auto n = end - digits; n < width; ++n) {
        out += '0';
    }
    out.append(digits, end);
}

// The server's form of a temporal value, for messages and for the text a failing field holds.
void appendTemporal(std::string& out, const MYSQL_TIME& t, ReadKind read) {
    if (read == ReadKind::Time) {
        if (t.neg) {
            out += '-';
        }
        appendPadded(out, t.day * 24 + t.hour, 2);
    } else {
        appendPadded(out, t.year, 4);
        out += '-';
        appendPadded(out, t.month, 2);
        out += '-';
        appendPadded(out, t.day, 2);
        if (read == ReadKind::Date) {
            return;
        }
        out += ' ';
        appendPadded(out, t.hour, 2);
    }
    out += ':';
    appendPadded(out, t.minute, 2);
    out += ':';
    appendPadded(out, t.second, 2);
    if (t.second_part != 0) {
        out += '.';
        appendPadded(out, t.second_part, 6);
    }
}

enum_field_types temporalBufferType(enum_field_types fieldType) {
    return fieldType == MYSQL_TYPE_NEWDATE ? MYSQL_TYPE_DATE : fieldType;
}

}  // namespace

MariaDbRowSet::MariaDbRowSet(std::shared_ptr<Session> session, const std::string& statement,
                             const std::string& serverText)
    : m_session(std::move(session)), m_statement(statement) {
    m_stmt.reset(mysql_stmt_init(m_session->handle()));
    if (!m_stmt) {
        fail("out of memory");
    }
    if (mysql_stmt_prepare(m_stmt.get(), serverText.data(), serverText.size()) != 0 ||
        mysql_stmt_execute(m_stmt.get()) != 0) {
        fail(std::to_string(mysql_stmt_errno(m_stmt.get())) + " " + mysql_stmt_error(m_stmt.get()));
    }
    m_session->setBusy(true);
    std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> meta(mysql_stmt_result_metadata(m_stmt.get()), mysql_free_result);
    if (!meta) {
        close();  // a statement without rows
        return;
    }
    bind(mysql_fetch_fields(meta.get()), mysql_num_fields(meta.get()));
    m_eof = false;
    fetch();
}

MariaDbRowSet::~MariaDbRowSet() {
    close();
}

void MariaDbRowSet::fail(const std::string& what) const {
    throw SourceError("Could not run the statement \"" + m_statement + "\" on the MariaDB/MySQL " +
                      m_session->description() + ": " + what);
}

void MariaDbRowSet::bind(const MYSQL_FIELD* fields, unsigned count) {
    m_fields.resize(count);
    m_slots.resize(count);
    m_binds.assign(count, MYSQL_BIND{});
    for (unsigned i = 0; i < count; ++i) {
        const MYSQL_FIELD& f = fields[i];
        const ColumnType type = resultColumnType(f);
        m_fields[i].name.assign(f.name, f.name_length);
        m_fields[i].type = type.adoType;
        Slot& slot = m_slots[i];
        slot.read = type.read;
        slot.table.assign(f.org_table_length > 0 ? f.org_table : f.table,
                          f.org_table_length > 0 ? f.org_table_length : f.table_length);
        MYSQL_BIND& b = m_binds[i];
        b.is_null = &slot.isNull;
        b.length = &slot.length;
        b.error = &slot.error;
        switch (type.read) {
            case ReadKind::Integer:
            case ReadKind::Boolean:
            case ReadKind::UnsignedBigInt:
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &slot.integer;
                b.is_unsigned = (f.flags & UNSIGNED_FLAG) != 0;
                break;
            case ReadKind::Single:
                b.buffer_type = MYSQL_TYPE_FLOAT;
                b.buffer = &slot.single;
                break;
            case ReadKind::Double:
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &slot.number;
                break;
            case ReadKind::Date:
            case ReadKind::Time:
            case ReadKind::DateTime:
                b.buffer_type = temporalBufferType(f.type);
                b.buffer = &slot.time;
                b.buffer_length = sizeof slot.time;
                break;
            case ReadKind::Bits:
            case ReadKind::BitsBoolean:
            case ReadKind::Decimal:
            case ReadKind::Text:
            case ReadKind::Bytes: {
                unsigned long first = f.length == 0 ? kFirstBuffer : std::min(f.length, kLargestFirstBuffer);
                slot.bytes.resize(first + 1);
                b.buffer_type = MYSQL_TYPE_BLOB;
                b.buffer = slot.bytes.data();
                b.buffer_length = static_cast<unsigned long>(slot.bytes.size());
                break;
            }
        }
    }
    if (mysql_stmt_bind_result(m_stmt.get(), m_binds.data()) != 0) {
        fail(mysql_stmt_error(m_stmt.get()));
    }
}

void MariaDbRowSet::moveNext() {
    if (!m_eof) {
        fetch();
    }
}

void MariaDbRowSet::close() {
    if (m_stmt) {
        // Closing reads what is left of an unfinished result, so the connection is free for the next statement.
        m_stmt.reset();
        m_session->setBusy(false);
    }
    m_eof = true;
}

void MariaDbRowSet::fetch() {
    if (m_rebind) {
        if (mysql_stmt_bind_result(m_stmt.get(), m_binds.data()) != 0) {
            fail(mysql_stmt_error(m_stmt.get()));
        }
        m_rebind = false;
    }
    const int rc = mysql_stmt_fetch(m_stmt.get());
    if (rc == MYSQL_NO_DATA) {
        close();
        return;
    }
    if (rc != 0 && rc != MYSQL_DATA_TRUNCATED) {
        throw SourceError("Could not read the next row of \"" + m_statement + "\" from the MariaDB/MySQL " +
                          m_session->description() + ": " + mysql_stmt_error(m_stmt.get()));
    }
    m_rowError.clear();
    for (size_t i = 0; i < m_slots.size(); ++i) {
        readValue(i);
    }
}

// A value longer than its buffer: the buffer grows to hold it and the value is fetched again whole.
void MariaDbRowSet::fetchWhole(size_t index) {
    Slot& slot = m_slots[index];
    MYSQL_BIND& b = m_binds[index];
    if (slot.length <= b.buffer_length) {
        return;
    }
    slot.bytes.resize(static_cast<size_t>(slot.length) + 1);
    b.buffer = slot.bytes.data();
    b.buffer_length = static_cast<unsigned long>(slot.bytes.size());
    m_rebind = true;
    if (mysql_stmt_fetch_column(m_stmt.get(), &b, static_cast<unsigned>(index), 0) != 0) {
        throw SourceError("Could not read the field \"" + m_fields[index].name + "\" of \"" + m_statement +
                          "\": " + mysql_stmt_error(m_stmt.get()));
    }
}

void MariaDbRowSet::failValue(size_t index, const std::string& text, const char* why) {
    m_fields[index].value.setText(text);
    m_rowError += Format(m_rowError.empty() ? "Table \"%s\", column \"%s\": the value \"%s\" %s"
                                            : "; table \"%s\", column \"%s\": the value \"%s\" %s",
                         m_slots[index].table, m_fields[index].name, text, why);
}

void MariaDbRowSet::readValue(size_t index) {
    Slot& slot = m_slots[index];
    Variant& value = m_fields[index].value;
    if (slot.isNull) {
        value.setNull();
        return;
    }
    switch (slot.read) {
        case ReadKind::Integer:
            value.setInt(slot.integer);
            return;
        case ReadKind::Boolean:
            value.setBool(slot.integer != 0);
            return;
        case ReadKind::UnsignedBigInt:
            appendUnsigned(value.textBuffer(Variant::Kind::Decimal), static_cast<unsigned long long>(slot.integer));
            return;
        case ReadKind::Single: {
            // The float's shortest decimal form (0.15f as 0.15), except where that form lies beyond the float
            // range (3.4028235e38 for the largest float), which a target float would refuse.
            const double widened = widenSingle(slot.single);
            value.setDouble(std::abs(widened) <= std::numeric_limits<float>::max() ? widened
                                                                                   : static_cast<double>(slot.single));
            return;
        }
        case ReadKind::Double:
            value.setDouble(slot.number);
            return;
        case ReadKind::Bits:
        case ReadKind::BitsBoolean: {
            fetchWhole(index);
            // The bits arrive as big-endian bytes, as many as the column's width needs.
            unsigned long long bits = 0;
            for (unsigned long i = 0; i < slot.length && i < 8; ++i) {
                bits = (bits << 8) | static_cast<unsigned char>(slot.bytes[i]);
            }
            if (slot.read == ReadKind::BitsBoolean) {
                value.setBool(bits != 0);
            } else if (m_fields[index].type == adUnsignedBigInt) {
                appendUnsigned(value.textBuffer(Variant::Kind::Decimal), bits);
            } else {
                value.setInt(static_cast<long long>(bits));
            }
            return;
        }
        case ReadKind::Date:
        case ReadKind::DateTime:
        case ReadKind::Time: {
            const MYSQL_TIME& t = slot.time;
            if (slot.read == ReadKind::Time) {
                const unsigned long hours = t.day * 24 + t.hour;
                if (t.neg || hours >= 24) {
                    m_scratch.clear();
                    appendTemporal(m_scratch, t, slot.read);
                    failValue(index, m_scratch, "is no time of day (negative or beyond 24 hours)");
                    return;
                }
                value.setDateTime({1899, 12, 30, static_cast<int>(hours), static_cast<int>(t.minute),
                                   static_cast<int>(t.second), static_cast<int>(t.second_part)});
                return;
            }
            // The zero date is the server's "no date".
            if (t.year == 0 && t.month == 0 && t.day == 0 && t.hour == 0 && t.minute == 0 && t.second == 0 &&
                t.second_part == 0) {
                value.setNull();
                return;
            }
            const DateTime dt{static_cast<int>(t.year),       static_cast<int>(t.month),  static_cast<int>(t.day),
                              static_cast<int>(t.hour),       static_cast<int>(t.minute), static_cast<int>(t.second),
                              static_cast<int>(t.second_part)};
            if (!dt.valid()) {
                m_scratch.clear();
                appendTemporal(m_scratch, t, slot.read);
                failValue(index, m_scratch, "is no date of the years 1 to 9999");
                return;
            }
            value.setDateTime(dt);
            return;
        }
        case ReadKind::Decimal:
            fetchWhole(index);
            value.setDecimal(std::string_view(slot.bytes.data(), slot.length));
            return;
        case ReadKind::Text:
            fetchWhole(index);
            value.setText(std::string_view(slot.bytes.data(), slot.length));
            return;
        case ReadKind::Bytes:
            fetchWhole(index);
            value.setBytes(std::string_view(slot.bytes.data(), slot.length));
            return;
    }
}

}  // namespace tessel::source::mariadb

/*
 * Converts one column of the current row from its storage class into a Variant, as the column's
 * SqliteType asks. The result is null on success or a short reason that callers append to "the
 * value …". Numbers become decimal text for the Decimal and Text kinds, text is checked as UTF-8
 * before it is kept, and dates go through parseIsoDateTime. describeValue gives the bounded form
 * of a value that messages quote. Views from the column helpers stay valid only until the
 * statement steps or the column is read in another form.
 */
#include "source/sqlite/SqliteValues.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/Decimal.h"
#include "core/Strings.h"
#include "source/DateTimeText.h"

namespace tessel::source::sqlite {

namespace {

// A NULL column returns a null pointer and so an empty view. The byte count is read after the
// text, so it measures the text form.
std::string_view columnText(sqlite3_stmt* stmt, int column) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return data == nullptr ? std::string_view()
                           : std::string_view(data, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

// A zero-length blob also returns a null pointer and so an empty view.
std::string_view columnBlob(sqlite3_stmt* stmt, int column) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    return data == nullptr ? std::string_view()
                           : std::string_view(data, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

// 24 characters hold the 20 of the lowest int64 value with its sign.
void appendInteger(int64_t v, std::string& out) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, end);
}

// Whether a decimal text fits `precision` digits with `scale` of them after the point; precision 0 has no
// bound.
bool fitsPrecision(const Decimal& decimal, int precision, int scale) {
    if (precision <= 0) {
        return true;
    }
    // Leading zeros of the whole part and trailing zeros of the fraction are dropped before
    // counting. Example: NUMERIC(5,2) accepts 012.340 (whole 12, fraction 34) but not 1234.5 (4
    // whole digits, more than 5-2=3).
    std::string_view whole = decimal.wholeDigits();
    while (!whole.empty() && whole.front() == '0') {
        whole.remove_prefix(1);
    }
    std::string_view fraction = decimal.fractionDigits();
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
    return fraction.size() <= static_cast<size_t>(scale) && whole.size() <= static_cast<size_t>(precision - scale);
}

// The Decimal value held in `value`'s buffer, checked against the type.
const char* finishDecimal(Variant& value, const SqliteType& type) {
    // This parses the text that readValue wrote into the buffer, so text from the file that is no
    // number fails here.
    auto decimal = Decimal::parse(value.stringValue());
    if (!decimal) {
        return "is no number";
    }
    if (!fitsPrecision(*decimal, type.precision, type.scale)) {
        return "does not fit the column's declared precision and scale";
    }
    return nullptr;
}

const char* readDateTime(std::string_view text, ValueKind kind, Variant& value) {
    DateTime dateTime;
    if (!parseIsoDateTime(text, dateTime)) {
        return kind == ValueKind::Time ? "is no time of day" : "is no date";
    }
    if (kind == ValueKind::Date && dateTime.hasTime()) {
        return "has a time of day, but the column holds dates only";
    }
    // A time without a day is expected to carry the date 1899-12-30; any other date means the text
    // named a day.
    if (kind == ValueKind::Time && !(dateTime.year == 1899 && dateTime.month == 12 && dateTime.day == 30)) {
        return "has a date, but the column holds times of day only";
    }
    value.setDateTime(dateTime);
    return nullptr;
}

const char* readBooleanText(std::string_view text, Variant& value) {
    // Each word is matched whole, ignoring case, so TRUE and Y are true and F is false. Text such
    // as '1' is no Boolean.
    for (std::string_view word : {"true", "yes", "on", "t", "y"}) {
        if (equalsIgnoreCase(text, word)) {
            value.setBool(true);
            return nullptr;
        }
    }
    for (std::string_view word : {"false", "no", "off", "f", "n"}) {
        if (equalsIgnoreCase(text, word)) {
            value.setBool(false);
            return nullptr;
        }
    }
    return "is no Boolean";
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        // ASCII bytes pass one at a time.
        if (c < 0x80) {
            ++p;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        // Lead bytes C0 and C1, which would be overlong two-byte forms, fail, as do F5 and above
        // and stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails.
        if (static_cast<size_t>(end - p) < length) {
            return false;
        }
        for (size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Overlong three- and four-byte forms, the surrogates D800 to DFFF, and code points above
        // 10FFFF fail. Example: ED A0 80 decodes to D800 and fails.
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
            return false;
        }
        p += length;
    }
    return true;
}

// Shortest text that reads back as the same double; it may use an exponent, so 1e20 gives 1e+20.
void appendShortestDouble(double value, std::string& out) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

void appendPlainDecimal(double value, std::string& out) {
    // The shortest digits that read back as this double, placed by their exponent.
    char buffer[32];
    // 32 characters hold the longest scientific form: 17 digits, sign, point and a three-digit
    // exponent.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<size_t>(end - buffer));
    if (!text.empty() && text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const size_t e = text.find('e');
    int exponent = 0;
    // A leading '+' is skipped because from_chars accepts only '-'.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    char digits[24];
    size_t count = 0;
    for (char c : text.substr(0, e)) {
        if (c != '.') {
            digits[count++] = c;
        }
    }
    // digits[0] stands at 10^exponent.
    const int wholeCount = exponent + 1;
    // Example: 1.5e-03 has exponent -3 and wholeCount -2, giving 0.00 followed by 15, so 0.0015.
    if (wholeCount <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-wholeCount), '0');
        out.append(digits, count);
        return;
    }
    // Example: 1.2e+03 has wholeCount 4, at least the 2 digits, giving 12 followed by 00, so 1200.
    if (static_cast<size_t>(wholeCount) >= count) {
        out.append(digits, count);
        out.append(static_cast<size_t>(wholeCount) - count, '0');
        return;
    }
    // Example: 1.2345e+02 has wholeCount 3, giving 123.45.
    out.append(digits, static_cast<size_t>(wholeCount));
    out += '.';
    out.append(digits + wholeCount, count - static_cast<size_t>(wholeCount));
}

const char* readValue(sqlite3_stmt* stmt, int column, const SqliteType& type, Variant& value) {
    const int storage = sqlite3_column_type(stmt, column);
    // NULL fits every kind and never fails.
    if (storage == SQLITE_NULL) {
        value.setNull();
        return nullptr;
    }
    switch (type.kind) {
        case ValueKind::Integer:
            if (storage == SQLITE_INTEGER) {
                value.setInt(sqlite3_column_int64(stmt, column));
                return nullptr;
            }
            // A real is refused even when its value is whole, such as 2.0, and text is never read
            // as a number here.
            return storage == SQLITE_FLOAT ? "is not a whole number" : "is no number";
        case ValueKind::Double:
            if (storage == SQLITE_FLOAT) {
                value.setDouble(sqlite3_column_double(stmt, column));
                return nullptr;
            }
            if (storage == SQLITE_INTEGER) {
                value.setInt(sqlite3_column_int64(stmt, column));  // the target says whether a double holds it
                return nullptr;
            }
            return "is no number";
        case ValueKind::Decimal: {
            // The decimal text is built in the Variant's own buffer, then parsed and checked by
            // finishDecimal.
            std::string& out = value.textBuffer(Variant::Kind::Decimal);
            out.clear();
            if (storage == SQLITE_INTEGER) {
                appendInteger(sqlite3_column_int64(stmt, column), out);
            } else if (storage == SQLITE_FLOAT) {
                const double d = sqlite3_column_double(stmt, column);
                // Infinity and NaN have no decimal digits, so they fail before formatting.
                if (!std::isfinite(d)) {
                    return "is no finite number";
                }
                appendPlainDecimal(d, out);
            } else if (storage == SQLITE_TEXT) {
                // Text is copied as it is; finishDecimal decides whether it is a number that fits.
                out.append(columnText(stmt, column));
            } else {
                return "is no number";
            }
            return finishDecimal(value, type);
        }
        case ValueKind::Boolean:
            if (storage == SQLITE_INTEGER) {
                value.setBool(sqlite3_column_int64(stmt, column) != 0);
                return nullptr;
            }
            if (storage == SQLITE_TEXT) {
                return readBooleanText(columnText(stmt, column), value);
            }
            return "is no Boolean";
        case ValueKind::Date:
        case ValueKind::Time:
        case ValueKind::Timestamp:
            // Only text can hold a date or time; numbers and blobs fail.
            if (storage == SQLITE_TEXT) {
                return readDateTime(columnText(stmt, column), type.kind, value);
            }
            return type.kind == ValueKind::Time ? "is no time of day" : "is no date";
        case ValueKind::Text:
            if (storage == SQLITE_TEXT) {
                const std::string_view text = columnText(stmt, column);
                if (!isValidUtf8(text)) {
                    return "is not valid UTF-8 text";
                }
                value.setText(text);
                return nullptr;
            }
            if (storage == SQLITE_BLOB) {
                return "is a blob, but the column holds text";
            }
            {
                // Numbers become their exact text: an integer in full, a real in its shortest form
                // that reads back.
                std::string& out = value.textBuffer(Variant::Kind::Text);
                out.clear();
                if (storage == SQLITE_INTEGER) {
                    appendInteger(sqlite3_column_int64(stmt, column), out);
                } else {
                    appendShortestDouble(sqlite3_column_double(stmt, column), out);
                }
            }
            return nullptr;
        case ValueKind::Bytes:
            if (storage == SQLITE_BLOB) {
                value.setBytes(columnBlob(stmt, column));
                return nullptr;
            }
            if (storage == SQLITE_TEXT) {
                // Text in a bytes column keeps its bytes without a UTF-8 check.
                value.setBytes(columnText(stmt, column));
                return nullptr;
            }
            // Reached for integers and reals.
            return "is a number, but the column holds bytes";
        case ValueKind::Any:
            switch (storage) {
                case SQLITE_INTEGER:
                    value.setInt(sqlite3_column_int64(stmt, column));
                    return nullptr;
                case SQLITE_FLOAT:
                    value.setDouble(sqlite3_column_double(stmt, column));
                    return nullptr;
                case SQLITE_TEXT: {
                    const std::string_view text = columnText(stmt, column);
                    if (!isValidUtf8(text)) {
                        return "is not valid UTF-8 text";
                    }
                    value.setText(text);
                    return nullptr;
                }
                default:
                    // Only blobs reach here, since NULL returned above.
                    value.setBytes(columnBlob(stmt, column));
                    return nullptr;
            }
    }
    // Reached only when type.kind holds a value outside the enumeration.
    return "cannot be read";
}

std::string describeValue(sqlite3_stmt* stmt, int column) {
    // Shows at most 100 characters of text, or the first 50 bytes of a blob as 100 hex digits,
    // with an ellipsis marking the cut.
    constexpr size_t kShown = 100;
    std::string out;
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_NULL:
            return "NULL";
        case SQLITE_INTEGER:
            appendInteger(sqlite3_column_int64(stmt, column), out);
            return out;
        case SQLITE_FLOAT:
            appendShortestDouble(sqlite3_column_double(stmt, column), out);
            return out;
        case SQLITE_BLOB: {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const std::string_view bytes = columnBlob(stmt, column);
            out = "X'";
            for (size_t i = 0; i < bytes.size() && i < kShown / 2; ++i) {
                const auto c = static_cast<unsigned char>(bytes[i]);
                out += kHex[c >> 4];
                out += kHex[c & 0x0f];
            }
            out += bytes.size() > kShown / 2 ? "…'" : "'";
            return out;
        }
        default:
            break;
    }
    const std::string_view text = columnText(stmt, column);
    out = "'";
    size_t i = 0;
    for (size_t shown = 0; i < text.size() && shown < kShown; ++shown) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte. An invalid sequence shows only its first byte as
        // \xNN, and reading resumes at the next byte.
        const size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (c >= 0x80 && i + length <= text.size() && isValidUtf8(text.substr(i, length))) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        if (c < 0x20 || c == 0x7f || c >= 0x80) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        } else if (c == '\'') {
            // Quotes are doubled as in an SQL literal. Example: it's followed by a tab shows as
            // 'it''s\x09'.
            out += "''";
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    out += i < text.size() ? "…'" : "'";
    return out;
}

}  // namespace tessel::source::sqlite

#include "firebird/Query.h"

#include <ibase.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

#include "core/CivilDate.h"
#include "core/Decimal.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "firebird/Database.h"
#include "firebird/FbError.h"
#include "firebird/ParamSql.h"
#include "firebird/Transaction.h"

namespace tessel::firebird {

namespace {

// A value of the engine's buffers, which need not be aligned for T.
template <typename T>
T load(const char* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// The engine counts days from 1858-11-17 and time in units of 100 microseconds.
constexpr int64_t kEngineEpoch = daysFromCivil(1858, 11, 17);
constexpr uint32_t kTimeUnitsPerSecond = 10000;

std::string dateText(ISC_DATE date) {
    int y = 0, m = 0, d = 0;
    civilFromDays(date + kEngineEpoch, y, m, d);
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return std::string(buf, static_cast<size_t>(n));
}

std::string timeText(ISC_TIME time) {
    unsigned seconds = time / kTimeUnitsPerSecond;
    unsigned fraction = time % kTimeUnitsPerSecond;
    char buf[24];
    int n = std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    if (fraction != 0) {
        n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ".%04u", fraction);
    }
    return std::string(buf, static_cast<size_t>(n));
}

// A scaled integer as decimal text: 123456 with scale -4 is "12.3456".
std::string scaledText(int64_t value, int scale) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string digits(buf, end);
    if (scale >= 0) {
        return digits + std::string(static_cast<size_t>(scale), '0');
    }
    bool negative = !digits.empty() && digits[0] == '-';
    if (negative) {
        digits.erase(0, 1);
    }
    auto places = static_cast<size_t>(-scale);
    if (digits.size() <= places) {
        digits.insert(0, places - digits.size() + 1, '0');
    }
    digits.insert(digits.size() - places, 1, '.');
    return negative ? "-" + digits : digits;
}

template <typename T>
std::string numberText(T value) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

// Character set of the text parameters: UTF8, as every text of this system is, whatever the connection's;
// the engine converts to each column's set. Named rather than left to the connection (127), it also spares the
// engine one pass over each value.
constexpr short kUtf8 = 4;
constexpr short kOctets = 1;

// The characters a described CHAR or VARCHAR parameter holds: its length in bytes over the widest character of its
// character set (NONE, OCTETS and ASCII one byte, UNICODE_FSS three, UTF8 four); 0 for any other.
size_t textCapacity(const XSQLVAR& v) {
    const short type = static_cast<short>(v.sqltype & ~1);
    if (type != SQL_TEXT && type != SQL_VARYING) {
        return 0;
    }
    static constexpr size_t kWidths[] = {1, 1, 1, 3, 4};
    const auto charSet = static_cast<size_t>(v.sqlsubtype & 0xFF);
    return charSet < std::size(kWidths) ? static_cast<size_t>(v.sqllen) / kWidths[charSet] : 0;
}

size_t utf8Length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// A value too long for its column fails naming the column and the value, where the engine would only say
// "string right truncation".
void checkFits(const Param& p, std::string_view value, bool text, size_t capacity) {
    if (capacity == 0 || value.size() <= capacity) {
        return;
    }
    const size_t length = text ? utf8Length(value) : value.size();
    if (length <= capacity) {
        return;
    }
    throw FbError(TooLongMessage(value, text, p.name(), length, capacity));
}

// An integer whose digits a double cannot all keep (beyond 2^53) fails where its column is a double, as dialect
// 1 keeps NUMERIC(18, x): the engine would round it without a word.
void checkExactAsDouble(const Param& p, int64_t value, int valueScale, bool doubleTarget) {
    constexpr int64_t kExactLimit = int64_t{1} << 53;
    if (!doubleTarget || (value <= kExactLimit && value >= -kExactLimit)) {
        return;
    }
    std::string digits = std::to_string(value);
    if (const int scale = -valueScale; scale > 0) {
        const size_t sign = digits[0] == '-' ? 1 : 0;
        digits.insert(
            sign, std::string(static_cast<size_t>(std::max<int>(0, scale + 1 - static_cast<int>(digits.size() - sign))),
                              '0'));
        digits.insert(digits.size() - static_cast<size_t>(scale), ".");
    }
    throw FbError(
        Format("The value %s of column %s has more digits than the column keeps: it holds numbers as "
               "doubles (exact to 2^53)",
               digits, p.name()));
}

// A decimal text bound to a column that keeps doubles fails as an integer does when its digits are more than a
// double keeps (over 18 significant digits, or a mantissa beyond 2^53): the engine would round it without a word.
// Other texts are left to the engine's own conversion.
void checkDecimalTextAsDouble(const Param& p, std::string_view text, bool doubleTarget) {
    if (!doubleTarget) {
        return;
    }
    const auto decimal = Decimal::parse(text);
    int64_t mantissa = 0;
    int scale = 0;
    constexpr int64_t kExactLimit = int64_t{1} << 53;
    if (decimal && (!decimal->toScaled(mantissa, scale) || mantissa > kExactLimit || mantissa < -kExactLimit)) {
        throw FbError(
            Format("The value %s of column %s has more digits than the column keeps: it holds numbers as "
                   "doubles (exact to 2^53)",
                   std::string(text), p.name()));
    }
}

using Int128 = __int128;

// The integer scale of a Double parameter's check: it has none.
constexpr int kNoScale = INT32_MIN;

bool inStorage(Int128 stored, short type) {
    switch (type) {
        case SQL_SHORT:
            return stored >= INT16_MIN && stored <= INT16_MAX;
        case SQL_LONG:
            return stored >= INT32_MIN && stored <= INT32_MAX;
        default:
            return stored >= INT64_MIN && stored <= INT64_MAX;
    }
}

int storageBytesOf(short type) {
    return type == SQL_SHORT ? 2 : type == SQL_LONG ? 4 : type == SQL_INT64 ? 8 : 0;
}

// The shortest text of a double that reads back as it.
std::string doubleText(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The magnitude of a decimal in `scale` decimal places, rounded half away from zero as the engine rounds; false
// when it is beyond any storage.
bool scaledMagnitude(const Decimal& decimal, int scale, Int128& magnitude) {
    std::string_view whole = decimal.wholeDigits();
    while (!whole.empty() && whole.front() == '0') {
        whole.remove_prefix(1);
    }
    const std::string_view fraction = decimal.fractionDigits();
    const auto places = static_cast<size_t>(std::max(scale, 0));
    if (whole.size() + places > 20) {
        return false;
    }
    magnitude = 0;
    for (char c : whole) {
        magnitude = magnitude * 10 + (c - '0');
    }
    for (size_t i = 0; i < places; ++i) {
        magnitude = magnitude * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    }
    if (places < fraction.size() && fraction[places] >= '5') {
        ++magnitude;
    }
    return true;
}

// A number beyond the storage of its column (a SMALLINT, INTEGER or BIGINT with its scale, or a FLOAT) fails
// naming the column and the value, where the engine would only say "numeric value is out of range". The value
// is stored rounded half away from zero to the column's scale, as the engine rounds it. `number` is the value of
// an Int64 or Double parameter, `text` that of a Text one.
void checkInRange(const Param& p, const Query::InputType& target, int64_t integer, int integerScale, double number,
                  std::optional<std::string_view> text) {
    const int bytes = storageBytesOf(target.type);
    const int scale = -target.scale;
    std::string shown;
    if (target.type == SQL_FLOAT) {
        if (!text && integerScale == kNoScale && std::isfinite(number) && std::fabs(number) > FLT_MAX) {
            shown = doubleText(number);
        }
    } else if (bytes == 0) {
        return;
    } else if (text) {
        const auto decimal = Decimal::parse(*text);
        Int128 magnitude = 0;
        if (decimal && (!scaledMagnitude(*decimal, scale, magnitude) ||
                        !inStorage(decimal->negative() ? -magnitude : magnitude, target.type))) {
            shown = std::string(*text);
        }
    } else if (integerScale != kNoScale) {
        // integer * 10^integerScale into `scale` decimal places.
        Int128 stored = integer;
        const int shift = integerScale + scale;
        bool fits = true;
        for (int i = 0; i < shift && fits; ++i) {
            stored *= 10;
            fits = inStorage(stored, SQL_INT64);
        }
        if (shift < 0) {
            Int128 divisor = 1;
            for (int i = 0; i < -shift && i < 20; ++i) {
                divisor *= 10;
            }
            const Int128 rest = stored % divisor;
            stored /= divisor;
            if ((rest < 0 ? -rest : rest) * 2 >= divisor) {
                stored += integer < 0 ? -1 : 1;
            }
        }
        if (!fits || !inStorage(stored, target.type)) {
            shown = scaledText(integer, integerScale);
        }
    } else if (std::isfinite(number)) {
        const long double stored = std::round(static_cast<long double>(number) * std::pow(10.0L, scale));
        const long double limit = std::pow(2.0L, 8 * bytes - 1);
        if (!(stored >= -limit && stored < limit)) {
            shown = doubleText(number);
        }
    }
    if (!shown.empty()) {
        throw FbError(OutOfRangeMessage(shown, p.name(), bytes, bytes == 0 ? 0 : scale));
    }
}

}  // namespace

std::string TooLongMessage(std::string_view value, bool text, std::string_view column, size_t length, size_t capacity) {
    std::string shown = "of " + std::to_string(value.size()) + " bytes";
    if (text) {
        constexpr size_t kShown = 100;
        size_t cut = std::min(kShown, value.size());
        while (cut < value.size() && cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) {
            --cut;  // at a character boundary
        }
        shown = "'" + std::string(value.substr(0, cut)) + (cut < value.size() ? "...'" : "'");
    }
    return Format("The value %s of column %s has %d characters; the column holds %d", shown, std::string(column),
                  static_cast<int64_t>(length), static_cast<int64_t>(capacity));
}

std::string OutOfRangeMessage(std::string_view value, std::string_view column, int storageBytes, int scale) {
    const char* type = storageBytes == 2   ? "SMALLINT"
                       : storageBytes == 4 ? "INTEGER"
                       : storageBytes == 8 ? "BIGINT"
                                           : "FLOAT";
    return Format("The value %s of column %s is out of range for its column (%s%s)", std::string(value),
                  std::string(column), type, scale > 0 ? Format(" with %d decimal places", scale) : std::string());
}

// An XSQLDA of the client API with room for a number of entries.
struct Query::Sqlda {
    explicit Sqlda(short count) {
        count = std::max<short>(count, 1);
        buffer = std::make_unique<char[]>(XSQLDA_LENGTH(count));
        std::memset(buffer.get(), 0, XSQLDA_LENGTH(count));
        da()->version = SQLDA_VERSION1;
        da()->sqln = count;
    }
    XSQLDA* da() { return reinterpret_cast<XSQLDA*>(buffer.get()); }
    std::unique_ptr<char[]> buffer;
};

struct Query::Column {
    std::vector<char> data;
    short indicator = 0;
};

// ---- Param ----

void Param::setInt64(int64_t value, int scale) {
    m_type = Type::Int64;
    m_int = value;
    m_scale = scale;
}

void Param::setDouble(double value) {
    m_type = Type::Double;
    m_double = value;
}

void Param::setData(std::string_view value, Type type) {
    m_type = type;
    m_data.resize(2 + value.size());
    std::memcpy(m_data.data() + 2, value.data(), value.size());
    auto length = static_cast<uint16_t>(std::min(value.size(), kMaxInlineBytes));
    std::memcpy(m_data.data(), &length, 2);
}

void Param::setText(std::string_view value) {
    setData(value, Type::Text);
}
void Param::setBytes(std::string_view value) {
    setData(value, Type::Bytes);
}

void Param::setTimestamp(const Timestamp& value) {
    m_type = Type::Timestamp;
    m_timestamp.date = static_cast<int32_t>(
        daysFromCivil(value.year, static_cast<unsigned>(value.month), static_cast<unsigned>(value.day)) - kEngineEpoch);
    m_timestamp.time =
        static_cast<uint32_t>(value.hour * 3600 + value.minute * 60 + value.second) * kTimeUnitsPerSecond +
        static_cast<uint32_t>(value.microsecond / 100);
}

void Param::copyValue(const Param& other) {
    m_type = other.m_type;
    m_scale = other.m_scale;
    m_int = other.m_int;
    m_double = other.m_double;
    m_timestamp = other.m_timestamp;
    m_data = other.m_data;
}

static_assert(sizeof(ISC_TIMESTAMP) == 8 && sizeof(ISC_QUAD) == 8, "engine value layouts");

// ---- Query ----

Query::Query(Database& database, Transaction& transaction) : m_database(&database), m_transaction(&transaction) {}

Query::~Query() {
    if (m_statement != 0) {
        ISC_STATUS_ARRAY status;
        isc_dsql_free_statement(status, &m_statement, DSQL_drop);
    }
}

void Query::setSql(std::string text) {
    if (text == m_sql && !m_params.empty()) {
        return;
    }
    ParamSql parsed = parseParamSql(text);
    setPlaceholderSql(std::move(parsed.sql), parsed.names);
    m_sql = std::move(text);
}

void Query::setPlaceholderSql(std::string text, const std::vector<std::string>& names) {
    unprepare();
    m_sql = text;
    m_placeholderSql = std::move(text);
    m_params.clear();
    m_positions.clear();
    for (const auto& name : names) {
        Param* p = findParam(name);
        if (p == nullptr) {
            m_params.push_back(std::make_unique<Param>(name));
            p = m_params.back().get();
        }
        m_positions.push_back(p);
    }
}

Query::InputType Query::inputType(size_t paramIndex) const {
    const Param* param = m_params.at(paramIndex).get();
    for (size_t i = 0; i < m_positions.size() && i < m_described.size(); ++i) {
        if (m_positions[i] == param) {
            return m_described[i];
        }
    }
    throw FbError(Format("Parameter \"%s\" is not described: the statement is not prepared", param->name()));
}

Param* Query::findParam(std::string_view name) {
    for (auto& p : m_params) {
        if (equalsIgnoreCase(p->name(), name)) {
            return p.get();
        }
    }
    return nullptr;
}

Param& Query::paramByName(std::string_view name) {
    Param* p = findParam(name);
    if (p == nullptr) {
        throw FbError(Format("Parameter \"%s\" not found", std::string(name)));
    }
    return *p;
}

void Query::requireActiveTransaction(const char* action) const {
    if (!m_transaction->active()) {
        throw FbError(Format("%s: no transaction is active", action));
    }
}

void Query::prepare() {
    if (prepared()) {
        return;
    }
    requireActiveTransaction("Preparing a statement");
    ISC_STATUS_ARRAY status;
    isc_dsql_allocate_statement(status, m_database->handle(), &m_statement);
    detail::check(status, "Allocating a statement");
    try {
        m_output = std::make_unique<Sqlda>(20);
        auto dialect = static_cast<unsigned short>(m_database->sqlDialect());
        isc_dsql_prepare(status, m_transaction->handle(), &m_statement, 0, m_placeholderSql.c_str(), dialect,
                         m_output->da());
        detail::check(status, "");
        if (m_output->da()->sqld > m_output->da()->sqln) {
            m_output = std::make_unique<Sqlda>(m_output->da()->sqld);
            isc_dsql_describe(status, &m_statement, SQLDA_VERSION1, m_output->da());
            detail::check(status, "Describing a statement");
        }

        const char items[] = {isc_info_sql_stmt_type};
        char info[16];
        isc_dsql_sql_info(status, &m_statement, sizeof items, items, sizeof info, info);
        detail::check(status, "Describing a statement");
        m_isSelect =
            info[0] == isc_info_sql_stmt_type &&
            isc_vax_integer(info + 3, static_cast<short>(isc_vax_integer(info + 1, 2))) == isc_info_sql_stmt_select;

        m_input = std::make_unique<Sqlda>(static_cast<short>(m_positions.size()));
        isc_dsql_describe_bind(status, &m_statement, SQLDA_VERSION1, m_input->da());
        detail::check(status, "Describing the parameters of a statement");
        if (static_cast<size_t>(m_input->da()->sqld) != m_positions.size()) {
            throw FbError(Format("The statement has %d parameters where %d were written",
                                 static_cast<int>(m_input->da()->sqld), static_cast<int>(m_positions.size())));
        }

        m_textCapacity.assign(m_positions.size(), 0);
        m_doubleTarget.assign(m_positions.size(), false);
        m_described.assign(m_positions.size(), InputType{});
        for (size_t i = 0; i < m_positions.size(); ++i) {
            const XSQLVAR& v = m_input->da()->sqlvar[i];
            m_textCapacity[i] = textCapacity(v);
            m_doubleTarget[i] = (v.sqltype & ~1) == SQL_DOUBLE;
            m_described[i] = InputType{static_cast<short>(v.sqltype & ~1), v.sqllen, v.sqlscale, v.sqlsubtype};
        }

        XSQLDA* out = m_output->da();
        m_columns.assign(static_cast<size_t>(out->sqld), Column{});
        for (short i = 0; i < out->sqld; ++i) {
            XSQLVAR& v = out->sqlvar[i];
            Column& c = m_columns[static_cast<size_t>(i)];
            size_t size = static_cast<size_t>(v.sqllen) + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
            c.data.assign(std::max<size_t>(size, 8), 0);
            v.sqldata = c.data.data();
            v.sqlind = &c.indicator;
        }
    } catch (...) {
        isc_dsql_free_statement(status, &m_statement, DSQL_drop);
        m_statement = 0;
        throw;
    }
}

void Query::unprepare() {
    m_open = false;
    if (m_statement == 0) {
        return;
    }
    ISC_STATUS_ARRAY status;
    isc_dsql_free_statement(status, &m_statement, DSQL_drop);
    m_statement = 0;
    detail::check(status, "Freeing a statement");
}

void Query::writeBlob(Param& param) {
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    auto* id = reinterpret_cast<ISC_QUAD*>(&param.m_blobId);
    isc_create_blob2(status, m_database->handle(), m_transaction->handle(), &blob, id, 0, nullptr);
    detail::check(status, Format("Creating a blob for parameter %s", param.name()));
    const char* data = param.m_data.data() + 2;
    size_t left = param.dataSize();
    constexpr size_t kSegment = 32768;
    while (left > 0) {
        auto n = static_cast<unsigned short>(std::min(left, kSegment));
        isc_put_segment(status, &blob, n, data);
        if (status[0] == 1 && status[1] != 0) {
            ISC_STATUS_ARRAY ignored;
            isc_cancel_blob(ignored, &blob);
            detail::check(status, Format("Writing a blob for parameter %s", param.name()));
        }
        data += n;
        left -= n;
    }
    isc_close_blob(status, &blob);
    detail::check(status, Format("Writing a blob for parameter %s", param.name()));
}

void Query::bindInputs() {
    XSQLDA* in = m_input->da();
    for (size_t i = 0; i < m_positions.size(); ++i) {
        Param& p = *m_positions[i];
        XSQLVAR& v = in->sqlvar[i];
        v.sqlind = &m_presentIndicator;
        v.sqlscale = 0;
        v.sqlsubtype = 0;
        switch (p.m_type) {
            case Param::Type::Null:
                v.sqltype = SQL_LONG | 1;
                v.sqllen = 4;
                v.sqldata = reinterpret_cast<char*>(&p.m_int);
                v.sqlind = &m_nullIndicator;
                break;
            case Param::Type::Int64:
                checkExactAsDouble(p, p.m_int, p.m_scale, m_doubleTarget[i]);
                checkInRange(p, m_described[i], p.m_int, p.m_scale, 0, std::nullopt);
                v.sqltype = SQL_INT64 | 1;
                v.sqllen = 8;
                v.sqlscale = static_cast<short>(p.m_scale);
                v.sqldata = reinterpret_cast<char*>(&p.m_int);
                break;
            case Param::Type::Double:
                checkInRange(p, m_described[i], 0, kNoScale, p.m_double, std::nullopt);
                v.sqltype = SQL_DOUBLE | 1;
                v.sqllen = 8;
                v.sqldata = reinterpret_cast<char*>(&p.m_double);
                break;
            case Param::Type::Timestamp:
                v.sqltype = SQL_TIMESTAMP | 1;
                v.sqllen = 8;
                v.sqldata = reinterpret_cast<char*>(&p.m_timestamp);
                break;
            case Param::Type::Text:
            case Param::Type::Bytes:
                checkFits(p, std::string_view(p.m_data).substr(2), p.m_type == Param::Type::Text, m_textCapacity[i]);
                if (p.m_type == Param::Type::Text) {
                    checkDecimalTextAsDouble(p, std::string_view(p.m_data).substr(2), m_doubleTarget[i]);
                    checkInRange(p, m_described[i], 0, kNoScale, 0, std::string_view(p.m_data).substr(2));
                }
                if (p.dataSize() <= Param::kMaxInlineBytes) {
                    v.sqltype = SQL_VARYING | 1;
                    v.sqllen = static_cast<short>(p.dataSize());
                    v.sqlsubtype = p.m_type == Param::Type::Text ? kUtf8 : kOctets;
                    v.sqldata = p.m_data.data();
                } else {
                    writeBlob(p);
                    v.sqltype = SQL_BLOB | 1;
                    v.sqllen = 8;
                    v.sqlsubtype = p.m_type == Param::Type::Text ? 1 : 0;
                    v.sqldata = reinterpret_cast<char*>(&p.m_blobId);
                }
                break;
        }
    }
}

void Query::execute() {
    requireActiveTransaction("Executing a statement");
    prepare();
    if (m_open) {
        close();
    }
    bindInputs();
    ISC_STATUS_ARRAY status;
    isc_dsql_execute(status, m_transaction->handle(), &m_statement, SQLDA_VERSION1,
                     m_positions.empty() ? nullptr : m_input->da());
    detail::check(status, "");
    m_open = m_isSelect;
}

void Query::executeImmediate() {
    requireActiveTransaction("Executing a statement");
    ISC_STATUS_ARRAY status;
    isc_dsql_execute_immediate(status, m_database->handle(), m_transaction->handle(), 0, m_sql.c_str(),
                               static_cast<unsigned short>(m_database->sqlDialect()), nullptr);
    detail::check(status, "");
}

bool Query::fetch() {
    if (!m_open) {
        return false;
    }
    ISC_STATUS_ARRAY status;
    ISC_STATUS rc = isc_dsql_fetch(status, &m_statement, SQLDA_VERSION1, m_output->da());
    if (rc == 100) {
        close();
        return false;
    }
    detail::check(status, "Fetching a row");
    return true;
}

void Query::close() {
    if (!m_open) {
        return;
    }
    m_open = false;
    ISC_STATUS_ARRAY status;
    isc_dsql_free_statement(status, &m_statement, DSQL_close);
    detail::check(status, "Closing a result");
}

size_t Query::columnCount() const {
    return m_columns.size();
}

std::string Query::columnName(size_t index) const {
    const XSQLVAR& v = m_output->da()->sqlvar[index];
    return std::string(v.aliasname, static_cast<size_t>(v.aliasname_length));
}

bool Query::isNull(size_t index) const {
    const XSQLVAR& v = m_output->da()->sqlvar[index];
    return (v.sqltype & 1) != 0 && *v.sqlind < 0;
}

std::string Query::readBlob(const char* blobId) {
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    ISC_QUAD id = load<ISC_QUAD>(blobId);
    isc_open_blob2(status, m_database->handle(), m_transaction->handle(), &blob, &id, 0, nullptr);
    detail::check(status, "Opening a blob");
    std::string out;
    char buf[32768];
    for (;;) {
        unsigned short got = 0;
        ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof buf, buf);
        if (rc != 0 && rc != isc_segment) {
            break;
        }
        out.append(buf, got);
    }
    ISC_STATUS_ARRAY closeStatus;
    isc_close_blob(closeStatus, &blob);
    if (status[1] != isc_segstr_eof) {
        detail::check(status, "Reading a blob");
    }
    return out;
}

std::string Query::asText(size_t index) {
    if (index >= m_columns.size()) {
        throw FbError(Format("Column index %d is out of range", static_cast<int>(index)));
    }
    if (isNull(index)) {
        return {};
    }
    const XSQLVAR& v = m_output->da()->sqlvar[index];
    const char* d = v.sqldata;
    switch (v.sqltype & ~1) {
        case SQL_TEXT: {
            // CHAR values come padded with blanks (four bytes a character in UTF8); the padding is no part of them.
            std::string_view text(d, static_cast<size_t>(v.sqllen));
            return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
        }
        case SQL_VARYING:
            return std::string(d + 2, load<uint16_t>(d));
        case SQL_SHORT:
            return scaledText(load<int16_t>(d), v.sqlscale);
        case SQL_LONG:
            return scaledText(load<int32_t>(d), v.sqlscale);
        case SQL_INT64:
            return scaledText(load<int64_t>(d), v.sqlscale);
        case SQL_FLOAT:
            return numberText(load<float>(d));
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return numberText(load<double>(d));
        case SQL_TIMESTAMP: {
            const auto ts = load<ISC_TIMESTAMP>(d);
            return dateText(ts.timestamp_date) + " " + timeText(ts.timestamp_time);
        }
        case SQL_TYPE_DATE:
            return dateText(load<ISC_DATE>(d));
        case SQL_TYPE_TIME:
            return timeText(load<ISC_TIME>(d));
        case SQL_BOOLEAN:
            return *d != 0 ? "True" : "False";
        case SQL_BLOB:
            return readBlob(d);
        default:
            throw FbError(Format("Column %s has a type (%d) that cannot be read as text", columnName(index),
                                 static_cast<int>(v.sqltype & ~1)));
    }
}

}  // namespace tessel::firebird

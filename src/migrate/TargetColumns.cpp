#include "migrate/TargetColumns.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "core/Decimal.h"
#include "core/Exception.h"
#include "core/Format.h"
#include "core/SqlText.h"
#include "core/Strings.h"
#include "firebird/Query.h"

namespace tessel {

using source::Variant;

namespace {

// One word, name, number, parameter or sign of SQL text; blanks and comments stand between tokens.
struct Token {
    enum class Kind { Word, Quoted, String, Number, Parameter, Sign, End };
    Kind kind = Kind::End;
    std::string_view text;
    size_t start = 0;
};

bool isWordChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}

class Tokens {
  public:
    explicit Tokens(std::string_view text, size_t at = 0) : m_text(text), m_at(at) { advance(); }

    const Token& current() const { return m_current; }
    bool atEnd() const { return m_current.kind == Token::Kind::End; }
    Token take() {
        Token t = m_current;
        advance();
        return t;
    }
    // Whether the current token is the keyword `word` (any case); takes it when it is.
    bool accept(std::string_view word) {
        if (m_current.kind == Token::Kind::Word && equalsIgnoreCase(m_current.text, word)) {
            advance();
            return true;
        }
        return false;
    }
    bool acceptSign(char sign) {
        if (m_current.kind == Token::Kind::Sign && m_current.text[0] == sign) {
            advance();
            return true;
        }
        return false;
    }
    // A whole number, or nothing.
    std::optional<int64_t> number() {
        if (m_current.kind != Token::Kind::Number || m_current.text.size() > 9 ||
            m_current.text.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        const int64_t value = std::stoll(std::string(take().text));
        return value;
    }
    // Skips a parenthesised group whose "(" is the current token; false when it does not close.
    bool skipGroup() {
        int depth = 0;
        do {
            if (atEnd()) {
                return false;
            }
            if (m_current.kind == Token::Kind::Sign) {
                depth += m_current.text[0] == '(' ? 1 : m_current.text[0] == ')' ? -1 : 0;
            }
            advance();
        } while (depth > 0);
        return true;
    }
    size_t position() const { return m_current.start; }

  private:
    void advance() {
        for (;;) {
            while (m_at < m_text.size() && static_cast<unsigned char>(m_text[m_at]) <= ' ') {
                ++m_at;
            }
            const bool comment = m_text.compare(m_at, 2, "--") == 0 || m_text.compare(m_at, 2, "/*") == 0;
            if (!comment) {
                break;
            }
            m_at = skipSqlNonCode(m_text, m_at);
        }
        m_current.start = m_at;
        if (m_at >= m_text.size()) {
            m_current.kind = Token::Kind::End;
            m_current.text = {};
            return;
        }
        const char c = m_text[m_at];
        size_t end = m_at + 1;
        if (c == '"' || c == '\'') {
            end = sqlQuotedEnd(m_text, m_at);
            end = end == std::string_view::npos ? m_text.size() : end;
            m_current.kind = c == '"' ? Token::Kind::Quoted : Token::Kind::String;
        } else if (c == ':' && m_at + 1 < m_text.size() && (m_text[m_at + 1] == '"' || isWordChar(m_text[m_at + 1]))) {
            if (m_text[m_at + 1] == '"') {
                end = sqlQuotedEnd(m_text, m_at + 1);
                end = end == std::string_view::npos ? m_text.size() : end;
            } else {
                while (end < m_text.size() && isWordChar(m_text[end])) {
                    ++end;
                }
            }
            m_current.kind = Token::Kind::Parameter;
        } else if (isWordChar(c)) {
            while (end < m_text.size() && isWordChar(m_text[end])) {
                ++end;
            }
            m_current.kind = c >= '0' && c <= '9' ? Token::Kind::Number : Token::Kind::Word;
        } else {
            m_current.kind = Token::Kind::Sign;
        }
        m_current.text = m_text.substr(m_at, end - m_at);
        m_at = end;
    }

    std::string_view m_text;
    size_t m_at;
    Token m_current;
};

bool isName(const Token& t) {
    return t.kind == Token::Kind::Word || t.kind == Token::Kind::Quoted;
}

TColumnType exactType(int storageBytes, int scale, std::string text) {
    TColumnType type;
    type.kind = TColumnType::Kind::Exact;
    type.storageBytes = storageBytes;
    type.scale = scale;
    type.text = std::move(text);
    return type;
}

TColumnType simpleType(TColumnType::Kind kind, std::string text) {
    TColumnType type;
    type.kind = kind;
    type.text = std::move(text);
    return type;
}

// "(p[, s])" after NUMERIC or DECIMAL; nothing when it is not there in this form.
std::optional<TColumnType> parseScaledType(Tokens& tokens, bool decimal, bool dialect3) {
    const char* name = decimal ? "DECIMAL" : "NUMERIC";
    if (!tokens.acceptSign('(')) {
        return std::nullopt;  // the engine's own default precision: not guessed here
    }
    const auto precision = tokens.number();
    std::optional<int64_t> scale = 0;
    if (tokens.acceptSign(',')) {
        scale = tokens.number();
    }
    if (!precision || !scale || !tokens.acceptSign(')') || *precision < 1 || *precision > 18 || *scale > *precision) {
        return std::nullopt;
    }
    const auto p = static_cast<int>(*precision);
    const auto s = static_cast<int>(*scale);
    const std::string text = Format("%s(%d, %d)", name, p, s);
    if (p >= 10) {
        // Dialect 1 keeps these as doubles.
        return dialect3 ? exactType(8, s, text) : simpleType(TColumnType::Kind::Double, text);
    }
    // A DECIMAL of up to 4 digits is stored as an INTEGER, a NUMERIC as a SMALLINT.
    return exactType(p <= 4 && !decimal ? 2 : 4, s, text);
}

// CHAR, VARCHAR and their spellings, with the length and a character set.
std::optional<TColumnType> parseTextType(Tokens& tokens, bool varying) {
    int64_t length = 1;
    if (tokens.acceptSign('(')) {
        const auto n = tokens.number();
        if (!n || !tokens.acceptSign(')') || *n < 1) {
            return std::nullopt;
        }
        length = *n;
    } else if (varying) {
        return std::nullopt;  // a VARCHAR needs its length
    }
    TColumnType type;
    type.kind = TColumnType::Kind::Text;
    type.length = length;
    if (tokens.accept("CHARACTER")) {
        if (!tokens.accept("SET") || !isName(tokens.current())) {
            return std::nullopt;
        }
        type.octets = NormalName(tokens.take().text) == "OCTETS";
    }
    type.text = Format("%s(%d)%s", varying ? "VARCHAR" : "CHAR", length, type.octets ? " CHARACTER SET OCTETS" : "");
    return type;
}

std::optional<TColumnType> parseType(Tokens& tokens, bool dialect3, const std::map<std::string, TColumnType>& domains) {
    if (tokens.current().kind == Token::Kind::Quoted) {
        const auto domain = domains.find(NormalName(tokens.take().text));
        return domain == domains.end() ? std::nullopt : std::optional(domain->second);
    }
    if (tokens.current().kind != Token::Kind::Word) {
        return std::nullopt;
    }
    const std::string word = toUpperAscii(tokens.take().text);
    std::optional<TColumnType> type;
    if (word == "SMALLINT") {
        type = exactType(2, 0, word);
    } else if (word == "INTEGER" || word == "INT") {
        type = exactType(4, 0, "INTEGER");
    } else if (word == "BIGINT") {
        type = exactType(8, 0, word);
    } else if (word == "NUMERIC" || word == "DECIMAL" || word == "DEC") {
        type = parseScaledType(tokens, word != "NUMERIC", dialect3);
    } else if (word == "FLOAT" && !(tokens.current().kind == Token::Kind::Sign && tokens.current().text[0] == '(')) {
        type = simpleType(TColumnType::Kind::Float, word);
    } else if (word == "DOUBLE") {
        if (tokens.accept("PRECISION")) {
            type = simpleType(TColumnType::Kind::Double, "DOUBLE PRECISION");
        }
    } else if (word == "VARCHAR") {
        type = parseTextType(tokens, true);
    } else if (word == "CHAR" || word == "CHARACTER") {
        const bool varying = tokens.accept("VARYING");
        type = parseTextType(tokens, varying);
    } else if (word == "BLOB" || word == "DATE" || word == "TIME" || word == "TIMESTAMP" || word == "BOOLEAN") {
        type = simpleType(TColumnType::Kind::Other, word);
    } else if (const auto domain = domains.find(word); domain != domains.end()) {
        type = domain->second;
    }
    // An array ("INTEGER [1:10]") holds no single value of its type.
    if (type && tokens.current().kind == Token::Kind::Sign && tokens.current().text[0] == '[') {
        return std::nullopt;
    }
    return type;
}

// A name of a statement: an SQL name, taken.
std::optional<std::string> takeName(Tokens& tokens) {
    if (!isName(tokens.current())) {
        return std::nullopt;
    }
    return NormalName(tokens.take().text);
}

}  // namespace

std::string NormalName(std::string_view name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        return replaceAll(name.substr(1, name.size() - 2), "\"\"", "\"");
    }
    return toUpperAscii(name);
}

std::optional<TColumnType> ParseColumnType(std::string_view definition, bool dialect3,
                                           const std::map<std::string, TColumnType>& domains) {
    Tokens tokens(definition);
    if (tokens.accept("COMPUTED") || tokens.accept("GENERATED")) {
        return std::nullopt;
    }
    return parseType(tokens, dialect3, domains);
}

void TTargetColumns::noteStatement(std::string_view text) {
    Tokens tokens(text);
    const bool recreate = tokens.accept("RECREATE");
    if (recreate || tokens.accept("CREATE")) {
        if (!recreate && tokens.accept("OR")) {
            if (!tokens.accept("ALTER")) {
                return;
            }
        }
        if (tokens.accept("TABLE")) {
            noteCreateTable(text, tokens.position());
        } else if (tokens.accept("DOMAIN")) {
            const auto name = takeName(tokens);
            tokens.accept("AS");
            if (!name) {
                return;
            }
            const size_t at = tokens.position();
            if (auto type = ParseColumnType(text.substr(at), m_dialect3, m_domains)) {
                m_domains[*name] = std::move(*type);
            } else {
                m_domains.erase(*name);
            }
        }
        return;
    }
    if (tokens.accept("ALTER") && tokens.accept("TABLE")) {
        noteAlterTable(text, tokens.position());
    } else if (tokens.accept("DROP") && tokens.accept("TABLE")) {
        if (const auto name = takeName(tokens)) {
            m_tables.erase(*name);
        }
    }
}

void TTargetColumns::noteCreateTable(std::string_view text, size_t at) {
    Tokens tokens(text, at);
    const auto name = takeName(tokens);
    if (!name) {
        return;
    }
    Table& table = m_tables[*name];
    table = Table{};
    auto notUnderstood = [&](std::string reason) {
        table.understood = false;
        table.reason = std::move(reason);
        table.columns.clear();
    };
    if (!tokens.acceptSign('(')) {
        notUnderstood("its CREATE TABLE statement has no column list the file can read");
        return;
    }
    // Each element up to the next "," or the closing ")": a column, or a constraint of the table.
    while (!tokens.atEnd()) {
        if (tokens.accept("CONSTRAINT") || tokens.accept("PRIMARY") || tokens.accept("UNIQUE") ||
            tokens.accept("FOREIGN") || tokens.accept("CHECK")) {
            // nothing to learn: skipped below
        } else {
            const auto column = takeName(tokens);
            const size_t typeAt = tokens.position();
            if (!column) {
                notUnderstood("its CREATE TABLE statement is not read by the file");
                return;
            }
            if (auto type = ParseColumnType(text.substr(typeAt), m_dialect3, m_domains)) {
                table.columns[*column] = std::move(*type);
            } else {
                // A computed column takes no value; an unknown type gets no check of its own.
                table.columns[*column] = simpleType(TColumnType::Kind::Other, "");
            }
        }
        // To the end of this element.
        while (!tokens.atEnd()) {
            const Token& t = tokens.current();
            if (t.kind == Token::Kind::Sign && (t.text[0] == ',' || t.text[0] == ')')) {
                break;
            }
            if (t.kind == Token::Kind::Sign && t.text[0] == '(') {
                if (!tokens.skipGroup()) {
                    break;
                }
                continue;
            }
            tokens.take();
        }
        if (tokens.acceptSign(',')) {
            continue;
        }
        if (tokens.acceptSign(')')) {
            return;
        }
        break;
    }
    notUnderstood("its CREATE TABLE statement does not end as the file reads it");
}

void TTargetColumns::noteAlterTable(std::string_view text, size_t at) {
    Tokens tokens(text, at);
    const auto name = takeName(tokens);
    if (!name) {
        return;
    }
    const auto table = m_tables.find(*name);
    if (table == m_tables.end()) {
        return;
    }
    // Keys, constraints and indexes leave the columns as they are; anything else may change them.
    if (tokens.accept("ADD")) {
        if (tokens.accept("CONSTRAINT") || tokens.accept("PRIMARY") || tokens.accept("UNIQUE") ||
            tokens.accept("FOREIGN") || tokens.accept("CHECK")) {
            return;
        }
    } else if (tokens.accept("DROP") && tokens.accept("CONSTRAINT")) {
        return;
    }
    table->second.understood = false;
    table->second.reason = "an ALTER TABLE statement changes its columns";
    table->second.columns.clear();
}

std::vector<std::optional<TColumnType>> TTargetColumns::parameterTypes(
    std::string_view insert, const std::vector<std::string_view>& parameters) const {
    Tokens tokens(insert);
    if (!tokens.accept("INSERT") || !tokens.accept("INTO")) {
        throw Exception("its pump statement is no INSERT INTO statement the file reads");
    }
    const auto tableName = takeName(tokens);
    if (!tableName) {
        throw Exception("the table of its pump statement is not read by the file");
    }
    const auto table = m_tables.find(*tableName);
    if (table == m_tables.end()) {
        throw Exception(Format("the file makes no table %s before its rows", *tableName));
    }
    if (!table->second.understood) {
        throw Exception(table->second.reason);
    }
    std::vector<std::string> columns;
    bool listed = tokens.acceptSign('(');
    while (listed) {
        const auto column = takeName(tokens);
        if (!column) {
            throw Exception("the column list of its pump statement is not read by the file");
        }
        columns.push_back(*column);
        if (tokens.acceptSign(')')) {
            break;
        }
        if (!tokens.acceptSign(',')) {
            throw Exception("the column list of its pump statement is not read by the file");
        }
    }
    if (!listed || !tokens.accept("VALUES") || !tokens.acceptSign('(')) {
        throw Exception("its pump statement has no column list and VALUES the file reads");
    }
    // Each value: a parameter standing alone goes into its column; any other expression is left to the engine.
    std::vector<std::optional<TColumnType>> types(parameters.size());
    for (size_t c = 0;; ++c) {
        if (c >= columns.size()) {
            throw Exception("its pump statement has more values than columns");
        }
        std::optional<std::string_view> alone;
        if (tokens.current().kind == Token::Kind::Parameter) {
            alone = tokens.take().text.substr(1);
        }
        bool ended = false;
        while (!tokens.atEnd()) {
            const Token& t = tokens.current();
            if (t.kind == Token::Kind::Sign && (t.text[0] == ',' || t.text[0] == ')')) {
                ended = true;
                break;
            }
            alone.reset();
            if (t.kind == Token::Kind::Sign && t.text[0] == '(') {
                if (!tokens.skipGroup()) {
                    break;
                }
            } else {
                tokens.take();
            }
        }
        if (!ended) {
            throw Exception("the values of its pump statement do not end as the file reads them");
        }
        if (alone) {
            const auto column = table->second.columns.find(columns[c]);
            if (column == table->second.columns.end()) {
                throw Exception(Format("the file makes no column %s in table %s", columns[c], *tableName));
            }
            for (size_t p = 0; p < parameters.size(); ++p) {
                if (parameters[p] == *alone && column->second.kind != TColumnType::Kind::Other) {
                    types[p] = column->second;
                }
            }
        }
        if (tokens.acceptSign(')')) {
            if (c + 1 != columns.size()) {
                throw Exception("its pump statement has fewer values than columns");
            }
            return types;
        }
        tokens.acceptSign(',');
    }
}

namespace {

[[noreturn]] void failValue(const std::string& message) {
    throw Exception(message, "EConvertError");
}

size_t utf8Characters(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// A text too long for its column, in the database output's words.
void requireTextFits(std::string_view value, bool text, const TColumnType& type, std::string_view column) {
    const auto capacity = static_cast<size_t>(type.length);
    if (value.size() <= capacity) {
        return;
    }
    // An OCTETS column counts bytes; any other its characters.
    const size_t length = text && !type.octets ? utf8Characters(value) : value.size();
    if (length <= capacity) {
        return;
    }
    failValue(firebird::TooLongMessage(value, text, column, length, capacity));
}

// A number beyond its column's storage, in the database output's words: the value as that output binds it (a
// decimal of up to 18 digits as its scaled digits).
[[noreturn]] void failOutOfRange(const Variant& value, const TColumnType& type, std::string_view column) {
    std::string shown;
    int64_t mantissa = 0;
    int scale = 0;
    const auto decimal = value.kind() == Variant::Kind::Decimal ? Decimal::parse(value.stringValue()) : std::nullopt;
    if (decimal && decimal->toScaled(mantissa, scale)) {
        const uint64_t magnitude = mantissa < 0 ? 0 - static_cast<uint64_t>(mantissa) : static_cast<uint64_t>(mantissa);
        Decimal::appendScaled(shown, mantissa < 0, magnitude, scale, false);
    } else {
        shown = value.toText();
    }
    const bool exact = type.kind == TColumnType::Kind::Exact;
    failValue(firebird::OutOfRangeMessage(shown, column, exact ? type.storageBytes : 0, exact ? type.scale : 0));
}

void requireExactAsDouble(bool exact, const Variant& value, std::string_view column) {
    if (!exact) {
        failValue(
            Format("The value %s of column %s has more digits than the column keeps: it holds numbers as "
                   "doubles (exact to 2^53)",
                   value.toText(), std::string(column)));
    }
}

using Int128 = __int128;

bool inStorage(Int128 stored, int storageBytes) {
    switch (storageBytes) {
        case 2:
            return stored >= std::numeric_limits<int16_t>::min() && stored <= std::numeric_limits<int16_t>::max();
        case 4:
            return stored >= std::numeric_limits<int32_t>::min() && stored <= std::numeric_limits<int32_t>::max();
        default:
            return stored >= std::numeric_limits<int64_t>::min() && stored <= std::numeric_limits<int64_t>::max();
    }
}

// A decimal as the scaled integer of `scale` fraction digits the engine stores, rounded half away from zero as
// the engine rounds; false when its magnitude is beyond any storage.
bool scaledDecimal(const Decimal& decimal, int scale, Int128& stored) {
    std::string_view whole = decimal.wholeDigits();
    while (!whole.empty() && whole.front() == '0') {
        whole.remove_prefix(1);
    }
    const std::string_view fraction = decimal.fractionDigits();
    if (whole.size() + static_cast<size_t>(scale) > 20) {
        return false;
    }
    Int128 magnitude = 0;
    for (char c : whole) {
        magnitude = magnitude * 10 + (c - '0');
    }
    for (size_t i = 0; i < static_cast<size_t>(scale); ++i) {
        magnitude = magnitude * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    }
    if (static_cast<size_t>(scale) < fraction.size() && fraction[static_cast<size_t>(scale)] >= '5') {
        ++magnitude;
    }
    stored = decimal.negative() ? -magnitude : magnitude;
    return true;
}

void requireDecimalFits(const Decimal& decimal, const Variant& value, const TColumnType& type,
                        std::string_view column) {
    if (type.kind == TColumnType::Kind::Exact) {
        Int128 stored = 0;
        if (!scaledDecimal(decimal, type.scale, stored) || !inStorage(stored, type.storageBytes)) {
            failOutOfRange(value, type, column);
        }
    } else if (type.kind == TColumnType::Kind::Double) {
        int64_t mantissa = 0;
        int scale = 0;
        constexpr int64_t kExactLimit = int64_t{1} << 53;
        requireExactAsDouble(decimal.toScaled(mantissa, scale) && mantissa <= kExactLimit && mantissa >= -kExactLimit,
                             value, column);
    } else if (type.kind == TColumnType::Kind::Float) {
        // More whole digits than the largest float has: beyond its range.
        std::string_view whole = decimal.wholeDigits();
        while (!whole.empty() && whole.front() == '0') {
            whole.remove_prefix(1);
        }
        if (whole.size() > 39 || (whole.size() == 39 && std::fabs(value.toDouble()) > FLT_MAX)) {
            failOutOfRange(value, type, column);
        }
    }
}

void requireDoubleFits(double v, const Variant& value, const TColumnType& type, std::string_view column) {
    if (!std::isfinite(v)) {
        return;  // refused as such where it is written
    }
    if (type.kind == TColumnType::Kind::Float) {
        if (std::fabs(v) > FLT_MAX) {
            failOutOfRange(value, type, column);
        }
        return;
    }
    if (type.kind != TColumnType::Kind::Exact) {
        return;
    }
    const long double stored = std::round(static_cast<long double>(v) * std::pow(10.0L, type.scale));
    const double bits = static_cast<double>(8 * type.storageBytes - 1);
    const long double limit = std::pow(2.0L, bits);
    if (!(stored >= -limit && stored < limit)) {
        failOutOfRange(value, type, column);
    }
}

}  // namespace

void RequireValueFits(const Variant& value, const TColumnType& type, std::string_view column) {
    switch (value.kind()) {
        case Variant::Kind::Text:
            if (type.kind == TColumnType::Kind::Text) {
                requireTextFits(value.stringValue(), true, type, column);
            } else if (const auto decimal = Decimal::parse(value.stringValue())) {
                requireDecimalFits(*decimal, value, type, column);
            }
            return;
        case Variant::Kind::Bytes:
            if (type.kind == TColumnType::Kind::Text) {
                requireTextFits(value.stringValue(), false, type, column);
            }
            return;
        case Variant::Kind::Decimal:
            if (const auto decimal = Decimal::parse(value.stringValue())) {
                if (type.kind == TColumnType::Kind::Text) {
                    int64_t mantissa = 0;
                    int scale = 0;
                    // A decimal wider than 18 digits goes in as its text, as the database output binds it.
                    if (!decimal->toScaled(mantissa, scale)) {
                        requireTextFits(value.stringValue(), true, type, column);
                    }
                } else {
                    requireDecimalFits(*decimal, value, type, column);
                }
            }
            return;
        case Variant::Kind::Integer: {
            const int64_t v = value.intValue();
            if (type.kind == TColumnType::Kind::Exact) {
                Int128 stored = v;
                for (int i = 0; i < type.scale; ++i) {
                    stored *= 10;
                }
                if (!inStorage(stored, type.storageBytes)) {
                    failOutOfRange(value, type, column);
                }
            } else if (type.kind == TColumnType::Kind::Double) {
                constexpr int64_t kExactLimit = int64_t{1} << 53;
                requireExactAsDouble(v <= kExactLimit && v >= -kExactLimit, value, column);
            }
            return;
        }
        case Variant::Kind::Double:
            requireDoubleFits(value.doubleValue(), value, type, column);
            return;
        default:
            return;
    }
}

}  // namespace tessel

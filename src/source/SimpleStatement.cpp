#include "source/SimpleStatement.h"

#include <cctype>
#include <tuple>

#include "core/Decimal.h"
#include "core/Strings.h"

namespace tessel::source {

namespace {

bool isIdentifierChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || c == '_' || c == '$' || c == '#' || c == '@' || c == '-';
}

class Scanner {
  public:
    Scanner(std::string_view text, BareNames bareNames) : m_text(text), m_bareNames(bareNames) {}

    void skipBlanks() {
        while (m_pos < m_text.size() && static_cast<unsigned char>(m_text[m_pos]) <= ' ') {
            ++m_pos;
        }
    }
    bool atEnd() {
        skipBlanks();
        return m_pos >= m_text.size();
    }
    // A keyword or symbol, letter case ignored; a keyword must not run on into a name.
    bool accept(std::string_view word) {
        skipBlanks();
        if (!startsWithIgnoreCase(m_text.substr(m_pos), word)) {
            return false;
        }
        size_t end = m_pos + word.size();
        bool isWord = std::isalpha(static_cast<unsigned char>(word.back())) != 0;
        if (isWord && end < m_text.size() && isIdentifierChar(m_text[end])) {
            return false;
        }
        m_pos = end;
        return true;
    }
    // A name in square brackets or a bare name.
    bool name(std::string& out) {
        skipBlanks();
        out.clear();
        if (m_pos < m_text.size() && m_text[m_pos] == '[') {
            for (size_t i = m_pos + 1; i < m_text.size(); ++i) {
                if (m_text[i] == ']') {
                    if (i + 1 < m_text.size() && m_text[i + 1] == ']') {
                        out += ']';
                        ++i;
                        continue;
                    }
                    m_pos = i + 1;
                    return !out.empty();
                }
                out += m_text[i];
            }
            return false;
        }
        size_t start = m_pos;
        while (m_pos < m_text.size() && isBareNameChar(m_text[m_pos])) {
            ++m_pos;
        }
        out.assign(m_text.substr(start, m_pos - start));
        return !out.empty();
    }

  private:
    bool isBareNameChar(char c) const {
        if (m_bareNames == BareNames::Identifier) {
            return isIdentifierChar(c);
        }
        return static_cast<unsigned char>(c) > ' ' && c != ';' && c != '(' && c != ')';
    }

    std::string_view m_text;
    BareNames m_bareNames;
    size_t m_pos = 0;
};

}  // namespace

std::optional<SimpleStatement> parseSimpleStatement(std::string_view statement, BareNames bareNames) {
    SimpleStatement out;
    Scanner s(statement, bareNames);
    if (!s.accept("SELECT")) {
        return std::nullopt;
    }
    if (s.accept("*")) {
        out.kind = SimpleStatement::Kind::SelectAll;
    } else if (s.accept("MAX") && s.accept("(") && s.name(out.column) && s.accept(")")) {
        out.kind = SimpleStatement::Kind::Maximum;
    } else {
        return std::nullopt;
    }
    if (!s.accept("FROM") || !s.name(out.table)) {
        return std::nullopt;
    }
    if (s.accept("WHERE")) {
        bool parenthesised = s.accept("(");
        if (!(s.accept("0") && s.accept("=") && s.accept("1"))) {
            return std::nullopt;
        }
        if (parenthesised && !s.accept(")")) {
            return std::nullopt;
        }
        out.noRows = true;
    }
    s.accept(";");
    if (!s.atEnd()) {
        return std::nullopt;
    }
    return out;
}

SimpleStatement requireSimpleStatement(std::string_view statement, BareNames bareNames, std::string_view source) {
    if (auto parsed = parseSimpleStatement(statement, bareNames)) {
        return std::move(*parsed);
    }
    throw SourceError("The statement \"" + std::string(statement) + "\" cannot be run on " + std::string(source) +
                          ": it answers SELECT * FROM a table (optionally WHERE 0=1) and SELECT MAX(column) FROM a "
                          "table",
                      kErrNotSupported);
}

namespace {

template <typename T>
int threeWay(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

class SingleRowSet : public RowSet {
  public:
    explicit SingleRowSet(Field field) { m_fields.push_back(std::move(field)); }
    bool eof() const override { return m_done; }
    void moveNext() override { m_done = true; }

  private:
    bool m_done = false;
};

}  // namespace

int compareValuesForMaximum(const Variant& a, const Variant& b) {
    using Kind = Variant::Kind;
    if (a.kind() != b.kind()) {
        return threeWay(static_cast<int>(a.kind()), static_cast<int>(b.kind()));
    }
    switch (a.kind()) {
        case Kind::Null:
            return 0;
        case Kind::Boolean:
        case Kind::Integer:
            return threeWay(a.intValue(), b.intValue());
        case Kind::Decimal:
            return compareDecimalTexts(a.stringValue(), b.stringValue());
        case Kind::Double:
            return threeWay(a.doubleValue(), b.doubleValue());
        case Kind::DateTime: {
            const DateTime& x = a.dateTimeValue();
            const DateTime& y = b.dateTimeValue();
            return threeWay(std::tie(x.year, x.month, x.day, x.hour, x.minute, x.second, x.microsecond),
                            std::tie(y.year, y.month, y.day, y.hour, y.minute, y.second, y.microsecond));
        }
        case Kind::Text:
            if (int c = threeWay(toLowerAscii(a.stringValue()), toLowerAscii(b.stringValue())); c != 0) {
                return c;
            }
            break;
        case Kind::Bytes:
            break;
    }
    return threeWay(a.stringValue(), b.stringValue());
}

void Maximum::offer(const Variant& value) {
    if (!value.isNull() && (m_value.isNull() || compareValuesForMaximum(value, m_value) > 0)) {
        m_value = value;
    }
}

std::unique_ptr<RowSet> Maximum::rowSet(int adoType) const {
    return std::make_unique<SingleRowSet>(Field{"Expr1000", adoType, m_value});
}

}  // namespace tessel::source

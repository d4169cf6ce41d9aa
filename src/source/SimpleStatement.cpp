#include "source/SimpleStatement.h"

#include <cctype>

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

}  // namespace tessel::source

#include "source/jet/JetStatement.h"

#include <cctype>

#include "core/Strings.h"
#include "source/SourceError.h"

namespace tessel::source::jet {

namespace {

class Scanner {
  public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    void skipBlanks() {
        while (m_pos < m_text.size() && static_cast<unsigned char>(m_text[m_pos]) <= ' ') {
            ++m_pos;
        }
    }
    bool atEnd() {
        skipBlanks();
        return m_pos >= m_text.size();
    }
    // A keyword or symbol; keywords must not run on into a name.
    bool accept(std::string_view word) {
        skipBlanks();
        if (m_text.size() - m_pos < word.size() || !equalsIgnoreCase(m_text.substr(m_pos, word.size()), word)) {
            return false;
        }
        size_t end = m_pos + word.size();
        bool isWord = std::isalpha(static_cast<unsigned char>(word.back())) != 0;
        if (isWord && end < m_text.size() && isNameChar(m_text[end])) {
            return false;
        }
        m_pos = end;
        return true;
    }
    // A name in square brackets or a bare run of name characters.
    bool name(std::string& out) {
        skipBlanks();
        out.clear();
        if (m_pos < m_text.size() && m_text[m_pos] == '[') {
            size_t i = m_pos + 1;
            while (i < m_text.size()) {
                if (m_text[i] == ']') {
                    if (i + 1 < m_text.size() && m_text[i + 1] == ']') {
                        out += ']';
                        i += 2;
                        continue;
                    }
                    m_pos = i + 1;
                    return !out.empty();
                }
                out += m_text[i++];
            }
            return false;
        }
        size_t start = m_pos;
        while (m_pos < m_text.size() && isNameChar(m_text[m_pos])) {
            ++m_pos;
        }
        out.assign(m_text.substr(start, m_pos - start));
        return !out.empty();
    }

  private:
    static bool isNameChar(char c) {
        auto u = static_cast<unsigned char>(c);
        return u >= 0x80 || std::isalnum(u) || c == '_' || c == '$' || c == '#' || c == '@' || c == '-';
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

bool parse(std::string_view text, JetStatement& out) {
    Scanner s(text);
    if (!s.accept("SELECT")) {
        return false;
    }
    if (s.accept("*")) {
        out.kind = JetStatement::Kind::SelectAll;
    } else if (s.accept("MAX") && s.accept("(") && s.name(out.column) && s.accept(")")) {
        out.kind = JetStatement::Kind::Maximum;
    } else {
        return false;
    }
    if (!s.accept("FROM") || !s.name(out.table)) {
        return false;
    }
    if (s.accept("WHERE")) {
        bool parenthesised = s.accept("(");
        if (!(s.accept("0") && s.accept("=") && s.accept("1"))) {
            return false;
        }
        if (parenthesised && !s.accept(")")) {
            return false;
        }
        out.noRows = true;
    }
    s.accept(";");
    return s.atEnd();
}

}  // namespace

JetStatement parseJetStatement(std::string_view statement) {
    JetStatement result;
    if (!parse(statement, result)) {
        throw SourceError("The statement \"" + std::string(statement) +
                          "\" cannot be run on a Jet file: it answers SELECT * FROM a table (optionally WHERE 0=1) "
                          "and SELECT MAX(column) FROM a table");
    }
    return result;
}

}  // namespace tessel::source::jet

#include "source/text/TextQuery.h"

#include "core/Format.h"
#include "core/Strings.h"
#include "source/SourceError.h"

namespace tessel::source::text {

namespace {

class Cursor {
  public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    void skipBlanks() {
        while (m_pos < m_text.size() && static_cast<unsigned char>(m_text[m_pos]) <= ' ') {
            ++m_pos;
        }
    }
    bool atEnd() {
        skipBlanks();
        return m_pos >= m_text.size();
    }
    // Takes a keyword or a punctuation mark, letter case ignored; a keyword must end at a non-letter.
    bool take(std::string_view word) {
        skipBlanks();
        if (!startsWithIgnoreCase(m_text.substr(m_pos), word)) {
            return false;
        }
        size_t end = m_pos + word.size();
        if (isWordChar(word.back()) && end < m_text.size() && isWordChar(m_text[end])) {
            return false;
        }
        m_pos = end;
        return true;
    }
    // A name in square brackets ("]]" standing for "]") or a bare name up to a blank, ";", "(" or ")".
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
        while (m_pos < m_text.size() && static_cast<unsigned char>(m_text[m_pos]) > ' ' && m_text[m_pos] != ';' &&
               m_text[m_pos] != '(' && m_text[m_pos] != ')') {
            ++m_pos;
        }
        out = m_text.substr(start, m_pos - start);
        return !out.empty();
    }

  private:
    static bool isWordChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

}  // namespace

TextQuery parseTextQuery(std::string_view statement) {
    TextQuery q;
    Cursor c(statement);
    bool ok = c.take("SELECT");
    if (ok && c.take("*")) {
        q.kind = TextQuery::Kind::SelectAll;
    } else if (ok && c.take("MAX") && c.take("(") && c.name(q.column) && c.take(")")) {
        q.kind = TextQuery::Kind::Max;
    } else {
        ok = false;
    }
    ok = ok && c.take("FROM") && c.name(q.table);
    if (ok && c.take("WHERE")) {
        ok = c.take("0") && c.take("=") && c.take("1");
        q.withRows = false;
    }
    if (ok) {
        c.take(";");
        ok = c.atEnd();
    }
    if (!ok) {
        throw SourceError(Format("A folder of text files cannot run the statement \"%s\": it answers only "
                                 "SELECT * FROM table, optionally with WHERE 0=1, and SELECT MAX(column) FROM table",
                                 std::string(statement)),
                          kErrNotSupported);
    }
    return q;
}

}  // namespace tessel::source::text

/*
 * Translates a Jet validation rule into a CHECK condition for the target in two passes. First,
 * tokenize splits the text into words, numbers, quoted texts, #dates# and symbols, and refuses any
 * character it does not know. Then RuleParser walks the tokens by recursive descent (condition,
 * term, predicate, value, operand). It puts the column in front of every predicate and rewrites
 * literals, wildcards and the three known functions. Any part that cannot be read makes the whole
 * translation nothing, never a partial condition. CheckConditionFault is separate: it scans
 * finished condition text for anything that would break out of the CHECK's parentheses.
 */
#include "convert/JetRules.h"

#include <cstdio>
#include <vector>

#include "core/SqlText.h"
#include "core/Strings.h"

namespace tessel {

namespace {

// Date holds the raw text between the '#' marks; only isoDate reads it, when the parser reaches it
// as an operand.
enum class Tok { Word, Number, Text, Date, Symbol };

struct Token {
    Tok kind;
    std::string text;  // a word or symbol as written, a number, a text's or date's contents
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isWordStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Splits the rule into tokens; nothing for a character the translation does not know.
std::optional<std::vector<Token>> tokenize(std::string_view s) {
    std::vector<Token> tokens;
    size_t i = 0;
    // Each branch consumes either blanks or exactly one token and moves i past it. A character
    // that starts no branch ends the whole tokenize with nothing.
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '"' || c == '\'') {
            // Jet doubles the quote inside a text.
            std::string text;
            // Steps past the opening quote. Only the same quote character closes the text, so
            // 'it''s' reads as it's, while "a'b" keeps its single quote.
            ++i;
            for (;; ++i) {
                if (i >= s.size()) {
                    // A text still open at the end of the rule fails the rule.
                    return std::nullopt;
                }
                if (s[i] == c) {
                    if (i + 1 < s.size() && s[i + 1] == c) {
                        text += c;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i];
            }
            tokens.push_back({Tok::Text, std::move(text)});
        } else if (c == '#') {
            // The date is everything up to the next '#', unchecked here. A lone '#' with no
            // partner fails.
            const size_t end = s.find('#', i + 1);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            tokens.push_back({Tok::Date, std::string(s.substr(i + 1, end - i - 1))});
            i = end + 1;
        } else if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(s[i + 1]))) {
            const size_t start = i;
            while (i < s.size() && (isDigit(s[i]) || s[i] == '.')) {
                ++i;
            }
            // An exponent with an optional sign is taken into the same token, as in "1.5E-3".
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                ++i;
                if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
                    ++i;
                }
                while (i < s.size() && isDigit(s[i])) {
                    ++i;
                }
            }
            std::string number(s.substr(start, i - start));
            // More than one dot, or a last byte that is not a digit, fails the rule: "1.2.3", "1."
            // and "2E" all end the tokenize with nothing.
            if (number.find('.') != number.rfind('.') || !isDigit(number.back())) {
                return std::nullopt;
            }
            tokens.push_back({Tok::Number, std::move(number)});
        } else if (isWordStart(c)) {
            const size_t start = i;
            while (i < s.size() && (isWordStart(s[i]) || isDigit(s[i]))) {
                ++i;
            }
            tokens.push_back({Tok::Word, std::string(s.substr(start, i - start))});
        } else if ((c == '<' || c == '>') && i + 1 < s.size() && (s[i + 1] == '=' || (c == '<' && s[i + 1] == '>'))) {
            tokens.push_back({Tok::Symbol, std::string(s.substr(i, 2))});
            i += 2;
        } else if (std::string_view("<>=(),+-*/").find(c) != std::string_view::npos) {
            tokens.push_back({Tok::Symbol, std::string(1, c)});
            ++i;
        } else {
            return std::nullopt;  // "[field]", "&" and the like
        }
    }
    return tokens;
}

// "m/d/yyyy" or "yyyy-mm-dd", with an optional time "h:nn[:ss] [AM|PM]", as an ISO text.
std::optional<std::string> isoDate(std::string_view text) {
    std::string t = trim(text);
    int a = 0;
    int b = 0;
    int c = 0;
    int used = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    // The dash form is tried first. The byte three back from the end of the match must be the
    // second dash, so the day must have been read as two digits: "2000-01-31" gives used 10, and
    // t[7] is '-'.
    if (std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &a, &b, &c, &used) == 3 && t[static_cast<size_t>(used) - 3] == '-') {
        year = a;
        month = b;
        day = c;
    } else if (std::sscanf(t.c_str(), "%2d/%2d/%4d%n", &a, &b, &c, &used) == 3) {
        month = a;
        day = b;
        year = c;
        // Counts the digits after the last slash. "1/31/00" has two, so year 0 becomes 2000;
        // "1/31/95" becomes 1995; "1/31/0095" has four and keeps year 95.
        const size_t yearDigits = t.find_first_not_of("0123456789", t.rfind('/') + 1);
        if ((yearDigits == std::string::npos ? t.size() : yearDigits) - t.rfind('/') - 1 <= 2) {
            year += year < 30 ? 2000 : 1900;  // Jet's reading of a two-digit year
        }
    } else {
        return std::nullopt;
    }
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is range-checked before it indexes kDays, and the year must fit the four digits
    // printed below.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) {
        return std::nullopt;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    std::string out = buf;
    // Whatever follows the matched date must be a time, or nothing at all.
    std::string rest = trim(std::string_view(t).substr(static_cast<size_t>(used)));
    if (rest.empty()) {
        return out;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    char suffix[3] = {};
    // n counts the fields read: 2 for "h:nn", 3 when seconds follow, and 4 when an AM/PM text
    // follows the seconds.
    const int n = std::sscanf(rest.c_str(), "%2d:%2d:%2d %2s", &hour, &minute, &second, suffix);
    if (n < 2) {
        return std::nullopt;
    }
    if (n == 2) {
        // Without seconds, the first scan stops at the blank before the suffix, so the suffix is
        // read again after "h:nn". For "3:05 PM", n is 2, the suffix becomes "PM" and the hour
        // becomes 15.
        std::sscanf(rest.c_str(), "%*d:%*d %2s", suffix);
    }
    const std::string half = toUpperAscii(suffix);
    // Converts the 12-hour clock: "12:30 AM" becomes 00:30:00, and "12:30 PM" stays 12:30:00.
    if (half == "PM" && hour < 12) {
        hour += 12;
    } else if (half == "AM" && hour == 12) {
        hour = 0;
    } else if (!half.empty() && half != "AM" && half != "PM") {
        return std::nullopt;
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", hour, minute, second);
    return out + buf;
}

// A Like pattern with Jet's wildcards as the target's; nothing for a pattern with a character class, a digit
// wildcard or a character the target would read as a wildcard.
std::optional<std::string> likePattern(std::string_view jet) {
    std::string out;
    for (char c : jet) {
        if (c == '*') {
            out += '%';
        } else if (c == '?') {
            out += '_';
        } else if (c == '#' || c == '[' || c == '%' || c == '_') {
            return std::nullopt;
        } else {
            out += c;
        }
    }
    return out;
}

// Recursive-descent parser over one rule's tokens. m_pos indexes the next token. Each parse method
// returns the translated text or nothing, and leaves m_pos just past what it took.
class RuleParser {
  public:
    RuleParser(std::vector<Token> tokens, std::string_view column, bool dialect3)
        : m_tokens(std::move(tokens)), m_column(column), m_dialect3(dialect3) {}

    std::optional<std::string> translate() {
        std::optional<std::string> condition = parseCondition();
        // Tokens left over after a complete condition, as in ">0 5", make the rule untranslatable.
        if (!condition || m_pos != m_tokens.size()) {
            return std::nullopt;
        }
        return condition;
    }

  private:
    static constexpr int kMaxDepth = 32;  // hostile nesting ends the translation, not the program

    bool atEnd() const { return m_pos >= m_tokens.size(); }
    bool isWord(std::string_view word, size_t ahead = 0) const {
        return m_pos + ahead < m_tokens.size() && m_tokens[m_pos + ahead].kind == Tok::Word &&
               equalsIgnoreCase(m_tokens[m_pos + ahead].text, word);
    }
    bool isSymbol(std::string_view symbol) const {
        return !atEnd() && m_tokens[m_pos].kind == Tok::Symbol && m_tokens[m_pos].text == symbol;
    }
    bool takeWord(std::string_view word) {
        if (isWord(word)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool takeSymbol(std::string_view symbol) {
        if (isSymbol(symbol)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool isComparison() const {
        for (const char* op : {"<", ">", "=", "<=", ">=", "<>"}) {
            if (isSymbol(op)) {
                return true;
            }
        }
        return false;
    }

    // term { (And | Or) term }
    std::optional<std::string> parseCondition() {
        // Each nested condition, and each value, adds one level here. Deep nesting therefore fails
        // the translation before the recursion can grow without bound.
        if (++m_depth > kMaxDepth) {
            return std::nullopt;
        }
        std::optional<std::string> out = parseTerm();
        // And and Or are joined in source order and upper-cased, with no regrouping: ">0 and <9"
        // becomes "col > 0 AND col < 9".
        while (out && (isWord("And") || isWord("Or"))) {
            const std::string joint = toUpperAscii(m_tokens[m_pos++].text);
            std::optional<std::string> next = parseTerm();
            if (!next) {
                return std::nullopt;
            }
            *out += " " + joint + " " + *next;
        }
        --m_depth;
        return out;
    }

    std::optional<std::string> parseTerm() {
        if (takeWord("Not")) {
            if (takeWord("Null")) {
                // "Not Null" is read as one test, not as Not applied to the Null predicate.
                return column() + " IS NOT NULL";
            }
            std::optional<std::string> inner = parseTerm();
            // Any other Not wraps its term in parentheses: "Not >5" becomes "NOT (col > 5)".
            return inner ? std::optional<std::string>("NOT (" + *inner + ")") : std::nullopt;
        }
        if (isSymbol("(")) {
            // A parenthesised condition, or else a parenthesised value compared for equality.
            const size_t start = m_pos++;
            if (std::optional<std::string> inner = parseCondition(); inner && takeSymbol(")")) {
                // The parenthesis counts as a condition only if what follows could follow a term.
                // Otherwise m_pos rewinds and it is read as part of a value. For "(1+2)*3", the
                // first pass gives "col = 1 + 2", then sees "*", rewinds, and ends with "col = (1
                // + 2) * 3".
                if (atEnd() || isWord("And") || isWord("Or") || isSymbol(")")) {
                    return "(" + *inner + ")";
                }
            }
            m_pos = start;
        }
        return parsePredicate();
    }

    std::optional<std::string> parsePredicate() {
        if (isComparison()) {
            // The comparison operator is copied exactly as written; the tokenizer already limited
            // it to the six known ones.
            const std::string op = m_tokens[m_pos++].text;
            std::optional<std::string> v = parseValue();
            return v ? std::optional<std::string>(column() + " " + op + " " + *v) : std::nullopt;
        }
        if (takeWord("Is")) {
            // "Is" must be followed by Null, with an optional Not between them; "Is 5" fails.
            const bool negated = takeWord("Not");
            if (!takeWord("Null")) {
                return std::nullopt;
            }
            return column() + (negated ? " IS NOT NULL" : " IS NULL");
        }
        if (takeWord("Null")) {
            return column() + " IS NULL";
        }
        if (takeWord("Like")) {
            // Like takes only a quoted text; a number, word or date after it fails the rule.
            if (atEnd() || m_tokens[m_pos].kind != Tok::Text) {
                return std::nullopt;
            }
            std::optional<std::string> pattern = likePattern(m_tokens[m_pos++].text);
            return pattern ? std::optional<std::string>(column() + " LIKE " + SqlLiteral(*pattern)) : std::nullopt;
        }
        if (takeWord("In")) {
            if (!takeSymbol("(")) {
                return std::nullopt;
            }
            std::string list;
            // One or more values separated by commas. "In ()" fails, because the first value is
            // missing.
            do {
                std::optional<std::string> v = parseValue();
                if (!v) {
                    return std::nullopt;
                }
                list += (list.empty() ? "" : ", ") + *v;
            } while (takeSymbol(","));
            if (!takeSymbol(")")) {
                return std::nullopt;
            }
            return column() + " IN (" + list + ")";
        }
        if (takeWord("Between")) {
            std::optional<std::string> low = parseValue();
            // This And belongs to Between and is taken before parseCondition's loop can see it:
            // "Between 1 And 5 Or Null" becomes "col BETWEEN 1 AND 5 OR col IS NULL".
            if (!low || !takeWord("And")) {
                return std::nullopt;
            }
            std::optional<std::string> high = parseValue();
            return high ? std::optional<std::string>(column() + " BETWEEN " + *low + " AND " + *high) : std::nullopt;
        }
        // A value alone means equality.
        std::optional<std::string> v = parseValue();
        return v ? std::optional<std::string>(column() + " = " + *v) : std::nullopt;
    }

    // operand { (+ | - | * | /) operand }
    std::optional<std::string> parseValue() {
        if (++m_depth > kMaxDepth) {
            return std::nullopt;
        }
        std::optional<std::string> out = parseOperand();
        // Arithmetic is copied left to right with spaces around each operator; the target's own
        // precedence applies to the result.
        while (out && (isSymbol("+") || isSymbol("-") || isSymbol("*") || isSymbol("/"))) {
            const std::string op = m_tokens[m_pos++].text;
            std::optional<std::string> next = parseOperand();
            if (!next) {
                return std::nullopt;
            }
            *out += " " + op + " " + *next;
        }
        --m_depth;
        return out;
    }

    std::optional<std::string> parseOperand() {
        if (atEnd()) {
            return std::nullopt;
        }
        // A unary sign is glued to its operand with no space: "<-5" becomes "col < -5".
        if (isSymbol("-") || isSymbol("+")) {
            const std::string sign = m_tokens[m_pos++].text;
            std::optional<std::string> v = parseOperand();
            return v ? std::optional<std::string>(sign + *v) : std::nullopt;
        }
        if (takeSymbol("(")) {
            std::optional<std::string> v = parseValue();
            if (!v || !takeSymbol(")")) {
                return std::nullopt;
            }
            return "(" + *v + ")";
        }
        // The earlier atEnd check keeps this index in range.
        const Token& t = m_tokens[m_pos];
        switch (t.kind) {
            case Tok::Number:
                ++m_pos;
                return t.text;
            case Tok::Text:
                ++m_pos;
                return SqlLiteral(t.text);
            case Tok::Date: {
                ++m_pos;
                // The date text becomes an ISO literal. A date isoDate rejects fails the whole
                // rule: #2/30/2000# fails the day check.
                std::optional<std::string> iso = isoDate(t.text);
                return iso ? std::optional<std::string>(SqlLiteral(*iso)) : std::nullopt;
            }
            case Tok::Word:
                // A word here can only be a function call. A bare field name or any other word
                // fails inside parseFunction.
                return parseFunction();
            case Tok::Symbol:
                // A symbol such as ")" or "*" cannot start an operand.
                return std::nullopt;
        }
        return std::nullopt;
    }

    // Date(), Now() and Time(); every other name is a function or field the target does not know.
    std::optional<std::string> parseFunction() {
        const std::string name = toUpperAscii(m_tokens[m_pos].text);
        // Only calls with no arguments are known. The name must be followed directly by "(" and
        // ")", so "Date(1)" fails.
        if (m_pos + 2 >= m_tokens.size() ||
            !(m_tokens[m_pos + 1].kind == Tok::Symbol && m_tokens[m_pos + 1].text == "(" &&
              m_tokens[m_pos + 2].kind == Tok::Symbol && m_tokens[m_pos + 2].text == ")")) {
            return std::nullopt;
        }
        std::string out;
        if (name == "DATE") {
            out = m_dialect3 ? "CURRENT_DATE" : "CAST('TODAY' AS DATE)";
        } else if (name == "NOW") {
            out = "CURRENT_TIMESTAMP";
        } else if (name == "TIME" && m_dialect3) {
            out = "CURRENT_TIME";
        } else {
            return std::nullopt;
        }
        // Consumes the name and both parentheses together.
        m_pos += 3;
        return out;
    }

    const std::string& column() const { return m_column; }

    // m_column is put into each predicate; m_dialect3 picks the date and time spellings; m_depth
    // is the current nesting level checked against kMaxDepth.
    std::vector<Token> m_tokens;
    std::string m_column;
    bool m_dialect3;
    size_t m_pos = 0;
    int m_depth = 0;
};

}  // namespace

// One left-to-right scan that skips each quoted literal whole and resumes where sqlQuotedEnd
// points, so a ';' or ')' inside quotes counts for nothing. Outside quotes it tracks parenthesis
// depth and returns the first fault found.
std::optional<std::string> CheckConditionFault(std::string_view condition) {
    if (condition.find('\0') != std::string_view::npos) {
        return "it holds a NUL byte";
    }
    size_t depth = 0;
    for (size_t i = 0; i < condition.size();) {
        const char c = condition[i];
        if (c == '\'' || c == '"') {
            const size_t end = sqlQuotedEnd(condition, i);
            if (end == std::string_view::npos) {
                return "it leaves a quote open";
            }
            i = end;
            continue;
        }
        const std::string_view rest = condition.substr(i);
        // Either opener would turn the rest of the statement into a comment.
        if (rest.starts_with("/*") || rest.starts_with("--")) {
            return "it opens a comment";
        }
        if (c == ';' || c == '^') {
            return std::string("it holds ") + c + " outside a string literal, which would end the statement";
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // "a) (b" fails here, at the first ')', before the open check at the end is reached.
            if (depth == 0) {
                return "it closes a parenthesis it did not open";
            }
            --depth;
        }
        ++i;
    }
    // "(a" gets through the scan and fails only here.
    if (depth != 0) {
        return "it leaves a parenthesis open";
    }
    return std::nullopt;
}

std::optional<std::string> TranslateJetRule(std::string_view rule, std::string_view column, bool useDialect3) {
    std::optional<std::vector<Token>> tokens = tokenize(rule);
    // A blank rule yields no tokens, and so no condition, just like a rule that cannot be
    // translated.
    if (!tokens || tokens->empty()) {
        return std::nullopt;
    }
    return RuleParser(std::move(*tokens), column, useDialect3).translate();
}

}  // namespace tessel

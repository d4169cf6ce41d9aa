#pragma once

// The one form a value takes on both sides of a comparison. The pump decides what a source value becomes in
// its target column (Boolean columns as "1"/"0", default-value rules for NULLs, decimals exact, timestamps cut
// to the engine's 1/10,000 s); this unit writes the source value as that outcome and the target's value as
// the client reads it back, so that equal data gives equal bytes. Everything is settled once per column;
// converting a row allocates nothing beyond the caller's reused buffer.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "source/Variant.h"

namespace tessel {

// A target column as the target's catalog describes it (RDB$RELATION_FIELDS joined with RDB$FIELDS).
struct TTargetColumn {
    std::string name;  // as the catalog stores it
    int fieldType = 0;
    int scale = 0;
    int subType = 0;
    int charSetId = 0;
    int dimensions = 0;  // an array column's
};

// What a target column's values are compared as.
enum class TValueForm {
    Exact,        // SMALLINT, INTEGER, BIGINT, NUMERIC, DECIMAL: decimal text without needless zeros
    Approximate,  // DOUBLE PRECISION (with a scale: dialect 1's wide NUMERIC), rounded to that scale
    Single,       // FLOAT
    Text,         // VARCHAR, text blobs
    FixedText,    // CHAR: trailing blanks are padding
    Bytes,        // binary blobs, OCTETS strings
    FixedBytes,   // CHAR(n) CHARACTER SET OCTETS: trailing zero bytes are padding
    Timestamp,
    Date,
    Time,
    Boolean,
};

// The form of a column, or nothing for a type the comparison has no form for (an array, a type of a newer
// engine); then `why` says what the column is.
std::optional<TValueForm> FindValueForm(const TTargetColumn& column, std::string* why = nullptr);
// The same; fails for a type the comparison does not know, naming the column and the type.
TValueForm ValueFormOf(const TTargetColumn& column);

// Brings a source text to the value its target column holds, by the engine's own conversion of a text
// parameter into that column: the conversion the load made, so that the two cannot disagree (a date text
// in any layout the engine reads, a number text at the column's scale).
class TTextCast {
  public:
    virtual ~TTextCast() = default;
    // Appends the value as a read of the column gives it (Query::asText); false when the engine refuses the
    // text (the load failed such a row too) or makes it NULL.
    virtual bool cast(std::string_view text, std::string& out) = 0;
};

// Decimal text without a plus sign, leading zeros, trailing fraction zeros, or a minus on zero ("-01.50"
// gives "-1.5"). False, with nothing appended, when the text is no decimal.
bool AppendNormalDecimal(std::string_view text, std::string& out);

// A hash that finds a std::string key by a std::string_view.
struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

class TColumnCanon {
  public:
    // sourceAdoType: the source field's type. rule: the default-value rule's value for NULLs of the column,
    // or nullptr when no rule applies.
    // cast: the engine's conversion of texts into the column, used for the texts a typed column is given;
    // nullptr converts them here (a test without an engine).
    TColumnCanon(const TTargetColumn& target, int sourceAdoType, const std::string* rule, TTextCast* cast = nullptr);

    // Appends the canonical bytes of a source value as the pump writes it; false for a NULL that stays NULL.
    bool appendSource(const source::Variant& value, std::string& out) const;
    // Appends the canonical bytes of a target value that is not NULL, given as Query::asText reads it.
    void appendTarget(std::string_view text, std::string& out) const;

    TValueForm form() const { return m_form; }

  private:
    // A text the pump hands the engine as it is (a source text, a rule's value) into this column.
    void appendSourceText(std::string_view text, std::string& out) const;
    bool appendPlainText(std::string_view text, std::string& out) const;
    void appendText(std::string_view text, std::string& out) const;
    void appendInteger(int64_t value, std::string& out) const;
    void appendDecimal(std::string_view text, std::string& out) const;
    void appendDouble(double value, std::string& out) const;
    void appendDateTime(const source::DateTime& value, std::string& out) const;
    void appendNumberText(std::string_view text, std::string& out) const;

    TValueForm m_form;
    int m_scale;
    bool m_boolean;        // a Boolean source column: the pump sends "1" or "0"
    bool m_numericSource;  // a number in a text column: both sides compare as numbers
    bool m_hasRule = false;
    std::string m_ruleValue;  // the rule's canonical bytes (a Boolean column: "1" or "0")
    TTextCast* m_cast;
    mutable std::string m_castText;  // the cast's answer, reused row after row
    // The texts cast so far and their canonical bytes.
    mutable std::unordered_map<std::string, std::string, TTextHash, std::equal_to<>> m_castAnswers;
};

}  // namespace tessel

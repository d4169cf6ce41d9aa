#pragma once

// The few statement shapes a file backend (a Jet file, a folder of text files) answers:
// "SELECT * FROM name [WHERE 0=1]" and "SELECT MAX(column) FROM name", keywords in any letter case, names in
// square brackets ("]]" for "]") or bare, an optional final ";". Also the answer to MAX, which such a backend
// computes over the rows itself.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "source/Source.h"

namespace tessel::source {

struct SimpleStatement {
    enum class Kind { SelectAll, Maximum };
    Kind kind = Kind::SelectAll;
    std::string table;
    std::string column;   // Maximum only
    bool noRows = false;  // "WHERE 0=1", also written "WHERE (0=1)"
};

// What a bare (unbracketed) name may hold.
enum class BareNames {
    Identifier,       // letters, digits, non-ASCII and _ $ # @ -
    UpToPunctuation,  // everything up to a blank, ";", "(" or ")": file names such as Orders.csv
};

// The statement, or nothing when it is none of the shapes.
std::optional<SimpleStatement> parseSimpleStatement(std::string_view statement, BareNames bareNames);
// The statement, or a SourceError (kErrNotSupported) that quotes it and says what `source` ("a Jet file", "a
// folder of text files") answers instead.
SimpleStatement requireSimpleStatement(std::string_view statement, BareNames bareNames, std::string_view source);

// The largest of the values offered, as MAX(column) finds it: NULLs are left out; numbers, exact decimals
// and dates by value, text without regard to letter case (bytes break a tie), bytes by their bytes.
class Maximum {
  public:
    void offer(const Variant& value);
    const Variant& value() const { return m_value; }
    // One row with the largest value (NULL when none was offered) in a field named "Expr1000".
    std::unique_ptr<RowSet> rowSet(int adoType) const;

  private:
    Variant m_value;
};

// Orders two non-NULL values the way Maximum does; values of different kinds by their kind.
int compareValuesForMaximum(const Variant& a, const Variant& b);

}  // namespace tessel::source

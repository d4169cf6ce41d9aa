#pragma once

// The few statement shapes a file backend (a Jet file, a folder of text files) answers:
// "SELECT * FROM name [WHERE 0=1]" and "SELECT MAX(column) FROM name", keywords in any letter case, names in
// square brackets ("]]" for "]") or bare, an optional final ";".

#include <optional>
#include <string>
#include <string_view>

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

// The statement, or nothing when it is none of the shapes; each backend words its own refusal.
std::optional<SimpleStatement> parseSimpleStatement(std::string_view statement, BareNames bareNames);

}  // namespace tessel::source

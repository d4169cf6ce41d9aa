#pragma once

// The statements a Jet file answers: the system sends only a handful of shapes.

#include <string>
#include <string_view>

namespace tessel::source::jet {

struct JetStatement {
    enum class Kind { SelectAll, Maximum };
    Kind kind = Kind::SelectAll;
    std::string table;
    std::string column;   // Maximum only
    bool noRows = false;  // "WHERE 0=1"
};

// Parses "SELECT * FROM name [WHERE 0=1]" and "SELECT MAX(column) FROM name", keywords in any letter case,
// names bare or in square brackets ("]]" for "]"), an optional final ";". Anything else fails with a
// SourceError that quotes the statement.
JetStatement parseJetStatement(std::string_view statement);

}  // namespace tessel::source::jet

#pragma once

// The statements a Jet file answers: the system sends only a handful of shapes.

#include <string_view>

#include "source/SimpleStatement.h"

namespace tessel::source::jet {

using JetStatement = SimpleStatement;

// Parses "SELECT * FROM name [WHERE 0=1]" and "SELECT MAX(column) FROM name", bare names made of name
// characters. Anything else fails with a SourceError that quotes the statement.
JetStatement parseJetStatement(std::string_view statement);

}  // namespace tessel::source::jet

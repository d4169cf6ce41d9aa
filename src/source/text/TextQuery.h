#pragma once

#include <string_view>

#include "source/SimpleStatement.h"

namespace tessel::source::text {

// The statements a folder of text files answers: SELECT * FROM table [WHERE 0=1] and
// SELECT MAX(column) FROM table. Names are bare (Orders.csv) or in square brackets.
using TextQuery = SimpleStatement;

// Fails with a SourceError for any other statement.
TextQuery parseTextQuery(std::string_view statement);

}  // namespace tessel::source::text

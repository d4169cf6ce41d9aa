#pragma once

#include <string>
#include <string_view>

namespace tessel::source::text {

// The statements a folder of text files answers: SELECT * FROM table [WHERE 0=1] and
// SELECT MAX(column) FROM table. Names are bare (Orders.csv) or in square brackets.
struct TextQuery {
    enum class Kind { SelectAll, Max };
    Kind kind = Kind::SelectAll;
    std::string table;
    std::string column;    // Max only
    bool withRows = true;  // false for WHERE 0=1
};

// Fails with a SourceError for any other statement.
TextQuery parseTextQuery(std::string_view statement);

}  // namespace tessel::source::text

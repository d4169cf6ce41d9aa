#pragma once

// The engine's own conversion of a text into a target column's type, asked of the target database itself:
// what a text parameter of the load became in that column, without a second parser that could read a date or
// a number otherwise.

#include <memory>
#include <string>

#include "verify/CanonicalValue.h"

namespace tessel {

namespace firebird {
class Database;
class Transaction;
}  // namespace firebird

// A cast into the column `column` (as the catalog stores it) of the table `table`; the names reach the
// statement only quoted for the dialect.
std::unique_ptr<TTextCast> MakeEngineCast(firebird::Database& database, firebird::Transaction& transaction,
                                          const std::string& table, const std::string& column, int dialect);

}  // namespace tessel

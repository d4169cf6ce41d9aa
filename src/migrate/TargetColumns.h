#pragma once

// What the SQL file knows of the columns its rows go to: the tables and domains its own CREATE statements make,
// read from their text, and the column each parameter of a pump statement fills. The file checks every value
// against its column before it writes a row, as the engine would when the file is loaded.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/Source.h"

namespace tessel {

// A column's declared type, as far as a value's fit depends on it.
struct TColumnType {
    enum class Kind {
        Exact,   // an integer stored scaled: SMALLINT, INTEGER, BIGINT, NUMERIC and DECIMAL up to 18 digits
        Double,  // DOUBLE PRECISION, and NUMERIC or DECIMAL of 10 to 18 digits in dialect 1
        Float,
        Text,   // CHAR or VARCHAR of `length` characters (bytes when `octets`)
        Other,  // a type whose values the file does not check here (BLOB, dates, BOOLEAN)
    };
    Kind kind = Kind::Other;
    int storageBytes = 0;  // Exact: 2, 4 or 8
    int scale = 0;         // Exact: the digits after the point
    int64_t length = 0;    // Text
    bool octets = false;   // Text: CHARACTER SET OCTETS
    std::string text;      // the type as written, upper case, for messages ("NUMERIC(4, 2)")
};

// The type of a column definition's text after the column's name ("VARCHAR(32) NOT NULL", "NUMERIC(18, 4)
// DEFAULT 0", "GUID"): nothing when the text does not start with a type this reader knows. `domains` gives the
// types of the domains made before.
std::optional<TColumnType> ParseColumnType(std::string_view definition, bool dialect3,
                                           const std::map<std::string, TColumnType>& domains);

// An SQL name as the engine keeps it: a name in double quotes as written (doubled quotes made single), any other
// in upper case.
std::string NormalName(std::string_view name);

// The tables and domains the file's statements made, in the order they came.
class TTargetColumns {
  public:
    explicit TTargetColumns(bool dialect3) : m_dialect3(dialect3) {}

    // Takes note of a statement written to the file: CREATE TABLE and CREATE DOMAIN add what they make; a
    // statement that changes or drops a table's columns makes them unknown again.
    void noteStatement(std::string_view text);

    // Where each parameter of a pump statement goes: for each of `parameters` (the names as they stand after
    // the colon) the type of its column, or nothing where the parameter is not a value of its own (part of an
    // expression). Fails with a message saying why where the statement or its table is not understood.
    std::vector<std::optional<TColumnType>> parameterTypes(std::string_view insert,
                                                           const std::vector<std::string_view>& parameters) const;

  private:
    struct Table {
        bool understood = true;
        std::string reason;  // why not
        std::map<std::string, TColumnType> columns;
    };
    void noteCreateTable(std::string_view text, size_t at);
    void noteAlterTable(std::string_view text, size_t at);

    bool m_dialect3;
    std::map<std::string, TColumnType> m_domains;
    std::map<std::string, Table> m_tables;
};

// Fails the row (an EConvertError naming column and value) when `value` cannot be stored in a column of `type`
// exactly as the database output stores it: text longer than the column, a number beyond its storage, digits a
// double does not keep. `column` is the parameter's name as the database output names it.
void RequireValueFits(const source::Variant& value, const TColumnType& type, std::string_view column);

}  // namespace tessel

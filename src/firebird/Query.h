#pragma once

// A statement on one database and transaction. Parameterised statements are written with ":name"
// parameters; they are prepared once and executed many times with rebound values.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::firebird {

class Database;
class Transaction;

// The failure of a number beyond what its column stores, in the words both outputs use: `storageBytes` 2, 4 or 8
// for a SMALLINT, INTEGER or BIGINT with `scale` decimal places, 0 for a FLOAT.
std::string OutOfRangeMessage(std::string_view value, std::string_view column, int storageBytes, int scale);
// The failure of a value longer than its column holds, in the words both outputs use: a text shown (its first
// 100 bytes) with its `length` in characters, bytes by their count.
std::string TooLongMessage(std::string_view value, bool text, std::string_view column, size_t length, size_t capacity);

struct Timestamp {
    int year = 1858;
    int month = 11;
    int day = 17;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;  // kept to the engine's 100 microseconds
};

// One named parameter. Values are kept in storage that is reused from row to row; the engine converts a
// value to the type of the column it goes into.
class Param {
  public:
    explicit Param(std::string name) : m_name(std::move(name)) {}

    const std::string& name() const { return m_name; }

    bool isNull() const { return m_type == Type::Null; }
    void setNull() { m_type = Type::Null; }
    // value × 10^scale (scale ≤ 0): an exact decimal of up to 18 digits.
    void setInt64(int64_t value, int scale = 0);
    void setDouble(double value);
    // Character data in UTF-8, whatever the connection's character set. Up to 32,767 bytes goes as a string
    // the engine converts; a longer value goes through a blob.
    void setText(std::string_view value);
    // Binary data, sent the same way as text.
    void setBytes(std::string_view value);
    void setTimestamp(const Timestamp& value);
    // The value of another parameter, its kind included (storage reused).
    void copyValue(const Param& other);

    static constexpr size_t kMaxInlineBytes = 32767;

  private:
    friend class Query;
    enum class Type { Null, Int64, Double, Text, Bytes, Timestamp };
    void setData(std::string_view value, Type type);
    size_t dataSize() const { return m_data.size() - 2; }

    std::string m_name;
    Type m_type = Type::Null;
    int m_scale = 0;
    int64_t m_int = 0;
    double m_double = 0;
    struct {
        int32_t date;
        uint32_t time;
    } m_timestamp{};
    struct {
        int32_t high;
        uint32_t low;
    } m_blobId{};
    std::string m_data;  // a 2-byte length, then the text or bytes
};

class Query {
  public:
    Query(Database& database, Transaction& transaction);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Sets the statement text. Parameters are found at once; a new text drops the old parameters.
    void setSql(std::string text);
    // Sets a statement already written with "?" placeholders, with the name of the parameter of each in order
    // (for text in which ":name" must stay as it is, such as the variables of a block).
    void setPlaceholderSql(std::string text, const std::vector<std::string>& names);
    const std::string& sql() const { return m_sql; }

    void prepare();
    // Frees the prepared statement; the parameters, their kinds and values stay.
    void unprepare();
    bool prepared() const { return m_statement != 0; }

    // One entry per parameter name, in order of first appearance; a name used twice binds both places.
    size_t paramCount() const { return m_params.size(); }
    Param& param(size_t index) { return *m_params[index]; }
    // Names compare without regard to case; nullptr when there is none.
    Param* findParam(std::string_view name);
    Param& paramByName(std::string_view name);

    // A parameter's type as the prepared statement describes it (at its first place): the engine's type
    // number without the NULL flag, length in bytes, scale, and subtype (a text's character set and collation).
    struct InputType {
        short type = 0;
        short length = 0;
        short scale = 0;
        short subtype = 0;
    };
    InputType inputType(size_t paramIndex) const;

    // Executes the statement with the parameters as bound, preparing it first when needed. A statement
    // with a result is left open for fetch(). The transaction must be active.
    void execute();
    // Executes the text as it stands, without looking for parameters (DDL, trigger bodies).
    void executeImmediate();

    // The next row of an open result; false at its end.
    bool fetch();
    void close();
    size_t columnCount() const;
    std::string columnName(size_t index) const;
    bool isNull(size_t index) const;
    // The value as text: numbers with their scale, dates "yyyy-mm-dd", times "hh:nn:ss[.ffff]", blobs read whole.
    std::string asText(size_t index);

    Database& database() const { return *m_database; }
    Transaction& transaction() const { return *m_transaction; }

  private:
    struct Sqlda;
    struct Column;
    void requireActiveTransaction(const char* action) const;
    void bindInputs();
    void writeBlob(Param& param);
    std::string readBlob(const char* blobId);

    Database* m_database;
    Transaction* m_transaction;
    std::string m_sql;
    std::string m_placeholderSql;
    std::vector<std::unique_ptr<Param>> m_params;
    std::vector<Param*> m_positions;  // the parameter of every "?"
    // The characters the column of every "?" holds, as the prepared statement describes it; 0 where it is no
    // text column or its character set's width is unknown.
    std::vector<size_t> m_textCapacity;
    // Whether the column of every "?" keeps numbers as doubles (dialect 1's NUMERIC and DECIMAL as well).
    std::vector<bool> m_doubleTarget;
    std::vector<InputType> m_described;  // the type of every "?" as prepared
    unsigned int m_statement = 0;
    bool m_isSelect = false;
    bool m_open = false;
    short m_nullIndicator = -1;
    short m_presentIndicator = 0;
    std::unique_ptr<Sqlda> m_input;
    std::unique_ptr<Sqlda> m_output;
    std::vector<Column> m_columns;
};

}  // namespace tessel::firebird

#include "verify/EngineCast.h"

#include "core/Exception.h"
#include "firebird/Query.h"
#include "verify/TargetCatalog.h"

namespace tessel {

namespace {

class TEngineCast : public TTextCast {
  public:
    TEngineCast(firebird::Database& database, firebird::Transaction& transaction, const std::string& table,
                const std::string& column, int dialect)
        : m_query(database, transaction) {
        // The parameter is described as the column's type: the text is converted as on an insert.
        m_query.setSql("SELECT CAST(:v AS TYPE OF COLUMN " + TargetNameInSql(table, dialect) + "." +
                       TargetNameInSql(column, dialect) + ") FROM RDB$DATABASE");
    }

    bool cast(std::string_view text, std::string& out) override {
        try {
            m_query.paramByName("v").setText(text);
            m_query.execute();
            const bool value = m_query.fetch() && !m_query.isNull(0);
            if (value) {
                out += m_query.asText(0);
            }
            m_query.close();
            return value;
        } catch (const Exception&) {
            // Refused ("conversion error from string"): the statement is made again for the next text.
            m_query.unprepare();
            return false;
        }
    }

  private:
    firebird::Query m_query;
};

}  // namespace

std::unique_ptr<TTextCast> MakeEngineCast(firebird::Database& database, firebird::Transaction& transaction,
                                          const std::string& table, const std::string& column, int dialect) {
    return std::make_unique<TEngineCast>(database, transaction, table, column, dialect);
}

}  // namespace tessel

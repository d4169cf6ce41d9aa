/*
 * Opens a PostgreSQL source as a catalog or a connection; both are built around a Session that
 * runs the queries and lists the tables the login may read. PgConnection recognises statements
 * about one known table (count, maximum, all rows, no rows) and builds their SQL itself, reading
 * money columns as exact decimals; any other statement is rewritten so each table name it holds is
 * quoted and schema-qualified. PgCatalog names its tables from the session's list when it is
 * built, and fills in a table's details on request. It does so through three catalog queries keyed
 * by the table's object id: columns, then indexes, then foreign keys.
 */
#include "source/postgres/PostgresBackend.h"

#include <optional>
#include <unordered_map>

#include "source/postgres/PgRowSet.h"
#include "source/postgres/PgSession.h"
#include "source/postgres/PgStatement.h"
#include "source/postgres/PgTypes.h"

namespace tessel::source::postgres {

namespace {

// A table's columns in their order, each with its type (a domain resolved to its base type), whether it may
// hold NULL, its default, and whether the server numbers it (serial or identity: a sequence the column owns).
constexpr const char* kColumns = R"sql(
SELECT a.attname,
  CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE a.atttypid END,
  CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE a.atttypmod END,
  a.attnotnull OR (t.typtype = 'd' AND t.typnotnull),
  pg_catalog.pg_get_expr(d.adbin, d.adrelid),
  a.attidentity <> '' OR EXISTS (
    SELECT 1 FROM pg_catalog.pg_depend dep JOIN pg_catalog.pg_class s ON s.oid = dep.objid
    WHERE dep.classid = 'pg_catalog.pg_class'::pg_catalog.regclass
      AND dep.refclassid = 'pg_catalog.pg_class'::pg_catalog.regclass AND dep.refobjid = a.attrelid
      AND dep.refobjsubid = a.attnum AND dep.deptype IN ('a', 'i') AND s.relkind = 'S')
FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type t ON t.oid = a.atttypid
LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
WHERE a.attrelid = $1 AND a.attnum > 0 AND NOT a.attisdropped
ORDER BY a.attnum
)sql";

// Indexes on plain columns, one row per key column; an index on an expression or over part of the rows has
// no counterpart in the target and is left out.
constexpr const char* kIndexes = R"sql(
SELECT i.relname, x.indisprimary, x.indisunique, k.ord, a.attname
FROM pg_catalog.pg_index x JOIN pg_catalog.pg_class i ON i.oid = x.indexrelid
CROSS JOIN LATERAL unnest(x.indkey::pg_catalog.int2[]) WITH ORDINALITY AS k(attnum, ord)
JOIN pg_catalog.pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum
WHERE x.indrelid = $1 AND x.indisvalid AND x.indexprs IS NULL AND x.indpred IS NULL AND k.ord <= x.indnkeyatts
ORDER BY x.indisprimary DESC, i.relname COLLATE "C", k.ord
)sql";

// One row per column pair of each foreign key on the table: unnest over two arrays pairs conkey
// and confkey position by position. The rows are ordered by constraint name (byte order) and then
// position, so a key's rows come together.
constexpr const char* kForeignKeys = R"sql(
SELECT con.conname, con.confrelid, con.confupdtype, con.confdeltype, a.attname, fa.attname
FROM pg_catalog.pg_constraint con
CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS k(attnum, fattnum, ord)
JOIN pg_catalog.pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum
JOIN pg_catalog.pg_attribute fa ON fa.attrelid = con.confrelid AND fa.attnum = k.fattnum
WHERE con.conrelid = $1 AND con.contype = 'f'
ORDER BY con.conname COLLATE "C", k.ord
)sql";

// The columns a SELECT * reads, and which of them are money (read converted to an exact decimal).
constexpr const char* kSelectColumns = R"sql(
SELECT a.attname, (CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE a.atttypid END) = 'pg_catalog.money'::pg_catalog.regtype
FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type t ON t.oid = a.atttypid
WHERE a.attrelid = $1 AND a.attnum > 0 AND NOT a.attisdropped
ORDER BY a.attnum
)sql";

// The view points into the result's own memory, so it is only valid while `rows` lives; its length
// comes from the server, not from a terminating zero.
std::string_view text(const Result& rows, int row, int column) {
    return {PQgetvalue(rows.get(), row, column), static_cast<size_t>(PQgetlength(rows.get(), row, column))};
}

// Booleans come back in text form as "t" or "f"; any other text, including that of a NULL, reads
// as false.
bool flag(const Result& rows, int row, int column) {
    return text(rows, row, column) == "t";
}

// Maps the one-letter action codes of confupdtype and confdeltype; any code other than these three
// gives adRINone.
int adoRule(std::string_view rule) {
    if (rule == "c") {
        return adRICascade;
    }
    if (rule == "n") {
        return adRISetNull;
    }
    if (rule == "d") {
        return adRISetDefault;
    }
    return adRINone;  // no action, restrict
}

// Each part is quoted on its own, so a schema or table name holding a dot or capitals keeps its
// meaning.
std::string qualified(const TableEntry& entry) {
    return quoteIdentifier(entry.schema) + "." + quoteIdentifier(entry.name);
}

class PgConnection : public Connection {
  public:
    explicit PgConnection(std::shared_ptr<Session> session) : m_session(std::move(session)) {}

    // A statement that parses as a table statement but names no table the session knows falls
    // through to the general rewrite below.
    std::unique_ptr<RowSet> execute(const std::string& statement) override {
        if (auto shape = parseTableStatement(statement)) {
            if (const TableEntry* entry = m_session->findTable(shape->table)) {
                return tableStatement(statement, *shape, *entry);
            }
        }
        // Known tables become schema-qualified; an unknown name is only quoted, so the server
        // reports it as missing.
        std::string sql = rewriteStatement(statement, [this](const std::string& name) {
            const TableEntry* entry = m_session->findTable(name);
            return entry != nullptr ? qualified(*entry) : quoteIdentifier(name);
        });
        return std::make_unique<PgRowSet>(m_session, statement, sql, "statement \"" + statement + "\"");
    }

    std::unique_ptr<RowSet> tables() override {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& t : m_session->tables()) {
            rows.emplace_back(t.reportedName, t.type);
        }
        return makeTablesRowSet(std::move(rows));
    }

    const std::shared_ptr<Session>& session() const { return m_session; }

  private:
    // Builds the SQL for a recognised table statement. For example, a maximum over money column
    // "price" of table s.t gives SELECT MAX("price")::pg_catalog.numeric FROM "s"."t".
    std::unique_ptr<RowSet> tableStatement(const std::string& statement, const TableStatement& shape,
                                           const TableEntry& entry) {
        const std::string origin = "table \"" + entry.reportedName + "\"";
        const std::string from = " FROM " + qualified(entry);
        std::string sql;
        switch (shape.kind) {
            case TableStatement::Kind::Count:
                sql = "SELECT COUNT(*)" + from;
                break;
            case TableStatement::Kind::Maximum: {
                bool money = false;
                // Called only for the money flag; the list it returns is dropped. A column not
                // found leaves `money` false, so MAX is sent unconverted.
                selectList(entry, shape.column, money);
                sql =
                    "SELECT MAX(" + quoteIdentifier(shape.column) + ")" + (money ? "::pg_catalog.numeric" : "") + from;
                break;
            }
            case TableStatement::Kind::SelectAll:
            case TableStatement::Kind::NoRows: {
                bool unused = false;
                sql = "SELECT " + selectList(entry, {}, unused) + from;
                if (shape.kind == TableStatement::Kind::NoRows) {
                    // Returns the columns' shape with no rows.
                    sql += " WHERE false";
                }
                break;
            }
        }
        return std::make_unique<PgRowSet>(m_session, statement, sql, origin);
    }

    // The table's columns for a SELECT *, money converted to its exact decimal under its own name; sets
    // `money` when the column `asked` is money.
    std::string selectList(const TableEntry& entry, const std::string& asked, bool& money) {
        // Reads the column list afresh on every call. For example, columns id and price (money)
        // give "id", "price"::pg_catalog.numeric AS "price"; the alias keeps the name the cast
        // would otherwise lose.
        Result columns = m_session->query(kSelectColumns, {std::to_string(entry.oid)});
        std::string list;
        for (int r = 0; r < PQntuples(columns.get()); ++r) {
            const std::string name(text(columns, r, 0));
            const bool isMoney = flag(columns, r, 1);
            if (name == asked) {
                money = isMoney;
            }
            if (!list.empty()) {
                list += ", ";
            }
            list += quoteIdentifier(name);
            if (isMoney) {
                list += "::pg_catalog.numeric AS " + quoteIdentifier(name);
            }
        }
        return list;
    }

    std::shared_ptr<Session> m_session;
};

class PgCatalog : public Catalog {
  public:
    // m_connection is declared, and so built, before m_session, which is why it takes the
    // parameter rather than m_session. m_entries is keyed by the address of the i-th table added,
    // so that loadDetails can get from a Table back to its session entry.
    explicit PgCatalog(const std::shared_ptr<Session>& session) : m_connection(session), m_session(session) {
        const auto& entries = m_session->tables();
        for (size_t i = 0; i < entries.size(); ++i) {
            addTable(entries[i].reportedName, entries[i].type);
            m_entries.emplace(&table(i), i);
        }
    }

    Connection& connection() override { return m_connection; }
    std::string emptyMessage() const override {
        return "The PostgreSQL " + m_session->description() + " holds no table or view that the login may read";
    }

  protected:
    // A Table this catalog did not add makes at() throw before any query runs. A SourceError from
    // the queries is thrown again with the table's reported name added in front, keeping its
    // number.
    TableDetails loadDetails(const Table& table) override {
        const TableEntry& entry = m_session->tables().at(m_entries.at(&table));
        try {
            const std::string oid = std::to_string(entry.oid);
            TableDetails details;
            readColumns(oid, details);
            readIndexes(oid, details);
            readForeignKeys(oid, details);
            return details;
        } catch (const SourceError& e) {
            throw SourceError("Could not read the description of table \"" + entry.reportedName + "\": " + e.message(),
                              e.number());
        }
    }

  private:
    // Type oid and modifier arrive as text and are parsed here; the query has already swapped a
    // domain for its base type. A column is nullable only when neither the column nor its domain
    // is NOT NULL. A NULL default becomes an empty Variant, and Autoincrement is true for identity
    // columns and for columns owning a sequence.
    void readColumns(const std::string& oid, TableDetails& details) {
        Result rows = m_session->query(kColumns, {oid});
        const int moneyScale = m_session->moneyScale();
        for (int r = 0; r < PQntuples(rows.get()); ++r) {
            const PgColumnType type = columnType(static_cast<unsigned>(std::stoul(std::string(text(rows, r, 1)))),
                                                 std::stoi(std::string(text(rows, r, 2))), moneyScale);
            Column c;
            c.name = text(rows, r, 0);
            c.type = type.adoType;
            c.attributes = (type.fixedLength ? adColFixed : 0) | (flag(rows, r, 3) ? 0 : adColNullable);
            c.definedSize = type.definedSize;
            c.precision = type.precision;
            c.numericScale = type.scale;
            Variant defaultValue;
            if (!PQgetisnull(rows.get(), r, 4)) {
                defaultValue.setText(text(rows, r, 4));
            }
            c.properties.push_back({"Default", std::move(defaultValue)});
            c.properties.push_back({"Autoincrement", Variant::fromBool(flag(rows, r, 5))});
            details.columns.push_back(std::move(c));
        }
    }

    // Rows come ordered primary key first, then by name, so consecutive rows with one name form
    // one index, and a new index starts whenever the name changes. For example, rows (pk, a), (pk,
    // b), (ix, c) give two indexes and a primary key over a and b.
    void readIndexes(const std::string& oid, TableDetails& details) {
        Result rows = m_session->query(kIndexes, {oid});
        for (int r = 0; r < PQntuples(rows.get()); ++r) {
            const std::string name(text(rows, r, 0));
            if (details.indexes.empty() || details.indexes.back().name != name) {
                details.indexes.push_back({name, flag(rows, r, 1), flag(rows, r, 2), {}});
            }
            details.indexes.back().columns.emplace_back(text(rows, r, 4));
        }
        // Only the front index can be the primary key, because of the query's ordering.
        if (!details.indexes.empty() && details.indexes.front().primaryKey) {
            const Index& primary = details.indexes.front();
            Key key;
            key.name = primary.name;
            key.type = adKeyPrimary;
            for (const auto& column : primary.columns) {
                key.columns.push_back({column, {}});
            }
            details.keys.push_back(std::move(key));
        }
    }

    // The first row always opens a key, even one whose name is empty, because currentName starts
    // empty and is unequal to any string. `related` is looked up once per constraint and kept for
    // that constraint's later rows. Those rows then add their pairs to the key just pushed, or are
    // all skipped when the related table is not readable.
    void readForeignKeys(const std::string& oid, TableDetails& details) {
        Result rows = m_session->query(kForeignKeys, {oid});
        std::optional<std::string> currentName;
        const TableEntry* related = nullptr;
        for (int r = 0; r < PQntuples(rows.get()); ++r) {
            const std::string name(text(rows, r, 0));
            if (name != currentName) {
                currentName = name;
                // A key to a table the login cannot read has nothing to point at in the target.
                related = m_session->findTable(static_cast<Oid>(std::stoul(std::string(text(rows, r, 1)))));
                if (related != nullptr) {
                    Key key;
                    key.name = name;
                    key.type = adKeyForeign;
                    key.relatedTable = related->reportedName;
                    key.updateRule = adoRule(text(rows, r, 2));
                    key.deleteRule = adoRule(text(rows, r, 3));
                    details.keys.push_back(std::move(key));
                }
            }
            if (related != nullptr) {
                // Each pair is (this table's column, the referenced table's column).
                details.keys.back().columns.push_back({std::string(text(rows, r, 4)), std::string(text(rows, r, 5))});
            }
        }
    }

    // The connection handed out by connection(), over the same session as the catalog.
    PgConnection m_connection;
    std::shared_ptr<Session> m_session;
    // Table address to its index in m_session->tables().
    std::unordered_map<const Table*, size_t> m_entries;
};

}  // namespace

// Each call builds its own Session from the text, so a catalog and a connection opened separately
// share no session.
std::unique_ptr<Catalog> openPostgresCatalog(const ConnectionText& text) {
    return std::make_unique<PgCatalog>(std::make_shared<Session>(text));
}

std::unique_ptr<Connection> openPostgresConnection(const ConnectionText& text) {
    return std::make_unique<PgConnection>(std::make_shared<Session>(text));
}

}  // namespace tessel::source::postgres

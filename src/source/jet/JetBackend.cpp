/*
 * Connects the source layer to a JetProcess that reads the file. A catalog and its connection hold
 * the same process through shared_ptr, and every row set built by JetConnection also holds it.
 * execute takes one of three paths: MAX of a column is folded through Maximum, a statement that
 * can match no rows returns only the fields, and any other statement streams rows batch by batch
 * through JetRowSet. A reader that the process opens is identified by a number and released with
 * close, or by the process itself once its last batch is consumed.
 */
#include "source/jet/JetBackend.h"

#include <algorithm>

#include "core/Strings.h"
#include "source/SimpleStatement.h"
#include "source/jet/JetFile.h"
#include "source/jet/JetProcess.h"

namespace tessel::source::jet {

namespace {

// Rows of a table as the reader process streams them, a batch at a time.
class JetRowSet : public RowSet {
  public:
    // open fills the base's fields, the first batch and the table's stored row count. moveNext
    // then places the set on its first row, so an empty table shows eof at once. m_open is set
    // before moveNext so that close can release the reader if the table is not finished.
    JetRowSet(std::shared_ptr<JetProcess> process, const std::string& table) : m_process(std::move(process)) {
        m_reader = m_process->open(table, nullptr, false, m_fields, m_batch, &m_storedRows);
        m_open = true;
        moveNext();
    }

    ~JetRowSet() override { close(); }

    bool eof() const override { return m_eof; }
    // next returns false when the batch has no more rows. If that batch was the last, the process
    // has already released the reader, so m_open is cleared to keep close from releasing it a
    // second time. Otherwise another batch is fetched, and an empty one just loops again.
    // m_rowsRead counts each row moved onto, the first included.
    void moveNext() override {
        while (!m_eof && !m_process->next(m_batch, m_fields)) {
            if (m_batch.last()) {
                m_open = false;  // the reader lets a table go at its end
                m_eof = true;
            } else {
                m_process->fetch(m_reader, m_batch);
            }
        }
        m_rowsRead += m_eof ? 0 : 1;
    }
    // Rows read over the count the table's definition keeps: a file cannot be counted but by reading it, and
    // that count is the one Jet itself shows.
    double fractionRead() const override {
        // For example, 250 rows read of 1000 stored gives 0.25. Reading past the stored count is
        // capped at 1, and without a positive stored count the result is -1.
        if (m_eof) {
            return 1;
        }
        return m_storedRows > 0 ? std::min(1.0, static_cast<double>(m_rowsRead) / static_cast<double>(m_storedRows))
                                : -1;
    }
    // close can be called more than once, and the destructor also calls it. Setting m_eof makes
    // any later moveNext do nothing.
    void close() override {
        m_eof = true;
        if (m_open) {
            m_open = false;
            m_process->close(m_reader);
        }
    }

  private:
    std::shared_ptr<JetProcess> m_process;
    RowBatch m_batch;
    uint32_t m_reader = 0;
    int64_t m_storedRows = -1;
    int64_t m_rowsRead = 0;
    bool m_open = false;
    bool m_eof = false;
};

// The fields only, for a statement whose condition is never true.
class FieldsRowSet : public RowSet {
  public:
    explicit FieldsRowSet(std::vector<Field> fields) { m_fields = std::move(fields); }
    bool eof() const override { return true; }
    void moveNext() override {}
};

// Passing the column makes the reader deliver that single field, and any other field count means
// the file or reader is wrong. The reader is closed here only on failure; on success it ends with
// its last batch. The result row set takes the field's type, so an empty table still yields a
// typed column.
std::unique_ptr<RowSet> maximum(JetProcess& process, const SimpleStatement& statement) {
    std::vector<Field> fields;
    RowBatch batch;
    const uint32_t reader = process.open(statement.table, &statement.column, false, fields, batch);
    if (fields.size() != 1) {
        process.close(reader);
        throw damagedFile(process.path(), "the reader answered MAX with " + std::to_string(fields.size()) + " fields");
    }
    Maximum result;
    try {
        while (true) {
            while (process.next(batch, fields)) {
                result.offer(fields[0].value);
            }
            if (batch.last()) {
                break;
            }
            process.fetch(reader, batch);
        }
    } catch (...) {
        process.close(reader);
        throw;
    }
    return result.rowSet(fields[0].type);
}

class JetConnection : public Connection {
  public:
    explicit JetConnection(std::shared_ptr<JetProcess> process) : m_process(std::move(process)) {}

    std::unique_ptr<RowSet> execute(const std::string& statement) override {
        SimpleStatement parsed = requireSimpleStatement(statement, BareNames::Identifier, "a Jet file");
        if (parsed.kind == SimpleStatement::Kind::Maximum) {
            return maximum(*m_process, parsed);
        }
        if (parsed.noRows) {
            std::vector<Field> fields;
            RowBatch none;
            m_process->open(parsed.table, nullptr, true, fields, none);
            return std::make_unique<FieldsRowSet>(std::move(fields));
        }
        return std::make_unique<JetRowSet>(m_process, parsed.table);
    }
    std::unique_ptr<RowSet> tables() override { return makeTablesRowSet(m_process->tables()); }

  private:
    std::shared_ptr<JetProcess> m_process;
};

class JetCatalog : public Catalog {
  public:
    // m_process is declared before m_connection, so it is initialized first and copies the pointer
    // before m_connection moves it. Reordering those members would leave m_process empty.
    explicit JetCatalog(std::shared_ptr<JetProcess> process) : m_process(process), m_connection(std::move(process)) {
        for (const auto& [name, type] : m_process->tables()) {
            addTable(name, type);
        }
    }

    Connection& connection() override { return m_connection; }
    std::string emptyMessage() const override {
        return "The Access/Jet file \"" + m_process->path() + "\" holds no tables";
    }

  protected:
    // Each call asks the reader process to describe the table.
    TableDetails loadDetails(const Table& table) override { return m_process->describe(table.name()); }

  private:
    std::shared_ptr<JetProcess> m_process;
    JetConnection m_connection;
};

}  // namespace

// Each call starts a new JetProcess, so a catalog and a connection opened by separate calls do not
// share one.
std::unique_ptr<Catalog> openJetCatalog(const std::string& path, const JetLimits& limits) {
    return std::make_unique<JetCatalog>(std::make_shared<JetProcess>(path, limits));
}

std::unique_ptr<Connection> openJetConnection(const std::string& path, const JetLimits& limits) {
    return std::make_unique<JetConnection>(std::make_shared<JetProcess>(path, limits));
}

}  // namespace tessel::source::jet

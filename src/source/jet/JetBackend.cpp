#include "source/jet/JetBackend.h"

#include <algorithm>

#include "core/Strings.h"
#include "source/jet/JetFile.h"
#include "source/jet/JetProcess.h"
#include "source/jet/JetStatement.h"

namespace tessel::source::jet {

namespace {

// Rows of a table as the reader process streams them, a batch at a time.
class JetRowSet : public RowSet {
  public:
    JetRowSet(std::shared_ptr<JetProcess> process, const std::string& table) : m_process(std::move(process)) {
        m_reader = m_process->open(table, nullptr, false, m_fields, m_batch);
        m_open = true;
        moveNext();
    }

    ~JetRowSet() override { close(); }

    bool eof() const override { return m_eof; }
    void moveNext() override {
        while (!m_eof && !m_process->next(m_batch, m_fields)) {
            if (m_batch.last()) {
                m_open = false;  // the reader lets a table go at its end
                m_eof = true;
            } else {
                m_process->fetch(m_reader, m_batch);
            }
        }
    }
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

// One row with one value: the answer to MAX(column).
class SingleValueRowSet : public RowSet {
  public:
    explicit SingleValueRowSet(Field field) { m_fields.push_back(std::move(field)); }
    bool eof() const override { return m_eof; }
    void moveNext() override { m_eof = true; }

  private:
    bool m_eof = false;
};

// Orders two exact decimal texts ("-12.5", "3").
int compareDecimalText(std::string_view a, std::string_view b) {
    bool negativeA = !a.empty() && a[0] == '-';
    bool negativeB = !b.empty() && b[0] == '-';
    if (negativeA != negativeB) {
        return negativeA ? -1 : 1;
    }
    auto split = [](std::string_view s) {
        if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
            s.remove_prefix(1);
        }
        size_t point = s.find('.');
        std::string_view whole = s.substr(0, point);
        std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
        while (whole.size() > 1 && whole[0] == '0') {
            whole.remove_prefix(1);
        }
        return std::pair(whole, fraction);
    };
    auto [wholeA, fractionA] = split(a);
    auto [wholeB, fractionB] = split(b);
    int result = 0;
    if (wholeA.size() != wholeB.size()) {
        result = wholeA.size() < wholeB.size() ? -1 : 1;
    } else if (int c = wholeA.compare(wholeB); c != 0) {
        result = c < 0 ? -1 : 1;
    } else {
        size_t n = std::max(fractionA.size(), fractionB.size());
        for (size_t i = 0; i < n && result == 0; ++i) {
            char da = i < fractionA.size() ? fractionA[i] : '0';
            char db = i < fractionB.size() ? fractionB[i] : '0';
            result = da < db ? -1 : (da > db ? 1 : 0);
        }
    }
    return negativeA ? -result : result;
}

bool greater(const Variant& a, const Variant& b) {
    using Kind = Variant::Kind;
    switch (a.kind()) {
        case Kind::Integer:
        case Kind::Boolean:
            return a.intValue() > b.intValue();
        case Kind::Decimal:
            return compareDecimalText(a.stringValue(), b.stringValue()) > 0;
        case Kind::Double:
            return a.doubleValue() > b.doubleValue();
        case Kind::DateTime:
            return oleDateFromDateTime(a.dateTimeValue()) > oleDateFromDateTime(b.dateTimeValue());
        case Kind::Text:
            return toLowerAscii(a.stringValue()) > toLowerAscii(b.stringValue());
        case Kind::Bytes:
            return a.stringValue() > b.stringValue();
        case Kind::Null:
            break;
    }
    return false;
}

std::unique_ptr<RowSet> maximum(JetProcess& process, const JetStatement& statement) {
    std::vector<Field> fields;
    RowBatch batch;
    const uint32_t reader = process.open(statement.table, &statement.column, false, fields, batch);
    if (fields.size() != 1) {
        process.close(reader);
        throw damagedFile(process.path(), "the reader answered MAX with " + std::to_string(fields.size()) + " fields");
    }
    Field result{"Expr1000", fields[0].type, {}};
    try {
        while (true) {
            while (process.next(batch, fields)) {
                const Variant& v = fields[0].value;
                if (!v.isNull() && (result.value.isNull() || greater(v, result.value))) {
                    result.value = v;
                }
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
    return std::make_unique<SingleValueRowSet>(std::move(result));
}

class JetConnection : public Connection {
  public:
    explicit JetConnection(std::shared_ptr<JetProcess> process) : m_process(std::move(process)) {}

    std::unique_ptr<RowSet> execute(const std::string& statement) override {
        JetStatement parsed = parseJetStatement(statement);
        if (parsed.kind == JetStatement::Kind::Maximum) {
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
    explicit JetCatalog(std::shared_ptr<JetProcess> process) : m_process(process), m_connection(std::move(process)) {
        for (const auto& [name, type] : m_process->tables()) {
            addTable(name, type);
        }
    }

    Connection& connection() override { return m_connection; }

  protected:
    TableDetails loadDetails(const Table& table) override { return m_process->describe(table.name()); }

  private:
    std::shared_ptr<JetProcess> m_process;
    JetConnection m_connection;
};

}  // namespace

std::unique_ptr<Catalog> openJetCatalog(const std::string& path, const JetLimits& limits) {
    return std::make_unique<JetCatalog>(std::make_shared<JetProcess>(path, limits));
}

std::unique_ptr<Connection> openJetConnection(const std::string& path, const JetLimits& limits) {
    return std::make_unique<JetConnection>(std::make_shared<JetProcess>(path, limits));
}

}  // namespace tessel::source::jet

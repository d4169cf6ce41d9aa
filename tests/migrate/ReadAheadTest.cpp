// The pump reads its source on a thread of its own: how far it reads ahead of the inserts, and a source that
// fails in the middle of a table.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "MigrateTestUtil.h"
#include "migrate/RowReader.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

// A table "gen" of `rows` rows (ID, and NAME of `valueSize` letters) made as they are read; counts how many
// rows it has moved past, and fails with "disk gone" when asked to move past row `failAfter` (counted from 1).
class GeneratedSource : public source::Connection {
  public:
    GeneratedSource(int64_t rows, size_t valueSize, int64_t failAfter, std::atomic<int64_t>& moved)
        : m_rows(rows), m_valueSize(valueSize), m_failAfter(failAfter), m_moved(moved) {}

    std::unique_ptr<source::RowSet> execute(const std::string&) override { return std::make_unique<Rows>(*this); }
    std::unique_ptr<source::RowSet> tables() override { return source::makeTablesRowSet({{"gen", "TABLE"}}); }

  private:
    class Rows : public source::RowSet {
      public:
        explicit Rows(const GeneratedSource& s) : m_s(s) {
            const int nameType = s.m_valueSize > 255 ? source::adLongVarWChar : source::adVarWChar;
            m_fields = {{"id", source::adInteger, {}}, {"name", nameType, {}}};
            load();
        }
        bool eof() const override { return m_id > m_s.m_rows; }
        void moveNext() override {
            if (m_id == m_s.m_failAfter) {
                throw source::SourceError("disk gone");
            }
            ++m_id;
            ++m_s.m_moved;
            load();
        }

      private:
        void load() {
            m_fields[0].value.setInt(m_id);
            m_fields[1].value.setText(std::string(m_s.m_valueSize, static_cast<char>('a' + m_id % 26)));
        }
        const GeneratedSource& m_s;
        int64_t m_id = 1;
    };

    int64_t m_rows;
    size_t m_valueSize;
    int64_t m_failAfter;
    std::atomic<int64_t>& m_moved;
};

void useGeneratedSource(Migration& m, int64_t rows, size_t valueSize, int64_t failAfter, std::atomic<int64_t>& moved) {
    m.manager.ConnectionOpener = [=, &moved](const std::string&) {
        return std::make_unique<GeneratedSource>(rows, valueSize, failAfter, moved);
    };
    m.script("TABLE: GEN", std::string("CREATE TABLE GEN (ID INTEGER NOT NULL, NAME ") +
                               (valueSize > 255 ? "BLOB SUB_TYPE TEXT" : "VARCHAR(255)") + ")");
    m.script("PUMP: (gen)", "INSERT INTO GEN (ID, NAME) VALUES (:ID, :NAME)");
}

}  // namespace

TEST(ReadAhead, ReadsAheadOfTheInsertsByAtMostItsBoundInRowsAndInBytes) {
    struct Case {
        size_t valueSize;
        int64_t rows;
    };
    for (const Case c : {Case{8, 2000}, Case{50000, 300}}) {
        SCOPED_TRACE(c.valueSize);
        // The rows one batch holds: kBatchRows, or fewer once their values fill kBatchBytes.
        const auto perBatch =
            static_cast<int64_t>(std::min(TRowReader::kBatchRows, TRowReader::kBatchBytes / c.valueSize + 1));
        const int64_t bound = static_cast<int64_t>(TRowReader::kBatches) * perBatch;
        Migration m;
        std::atomic<int64_t> moved{0};
        useGeneratedSource(m, c.rows, c.valueSize, -1, moved);
        std::vector<std::string> faults;
        int64_t furthestAhead = 0;
        TRunControl control;
        control.progress.onTable = [&](const TTableProgress& p) {
            if (p.finished || p.rowsRead == 0) {
                return;
            }
            // Inserts held up here: the reader fills what the bound lets it and waits.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const int64_t ahead = moved - p.rowsRead;
            furthestAhead = std::max(furthestAhead, ahead);
            if (ahead > bound) {
                faults.push_back(std::to_string(ahead) + " rows ahead at row " + std::to_string(p.rowsRead));
            }
        };
        ASSERT_EQ(m.run(control), "") << m.errorText();
        EXPECT_TRUE(faults.empty()) << join(faults, "\n");
        EXPECT_GE(furthestAhead, bound - perBatch);  // it does read ahead, up to the bound
        EXPECT_EQ(
            m.rows("SELECT COUNT(*), SUM(ID), MAX(CHAR_LENGTH(NAME)) FROM GEN"),
            (Rows{{std::to_string(c.rows), std::to_string(c.rows * (c.rows + 1) / 2), std::to_string(c.valueSize)}}));
    }
}

TEST(ReadAhead, ASourceThatFailsMidTableFailsItAfterTheRowsReadBefore) {
    // Rows 1-999 are committed; 1000-1500 are in the open batch when the source fails and are undone.
    Migration m;
    std::atomic<int64_t> moved{0};
    useGeneratedSource(m, 3000, 4, 1500, moved);
    ASSERT_EQ(m.run(), "") << m.errorText();
    EXPECT_NE(m.errorText().find("Executing query PUMP: (gen) with text \rINSERT INTO GEN (ID, NAME) VALUES "
                                 "(:ID, :NAME)\r\n\r\rProduced error disk gone"),
              std::string::npos)
        << m.errorText();
    EXPECT_EQ(m.rows("SELECT COUNT(*), MAX(ID) FROM GEN"), (Rows{{"999", "999"}}));
    ASSERT_EQ(m.outcome.tables.size(), 1u);
    EXPECT_TRUE(m.outcome.tables[0].tableFailed);
    EXPECT_EQ(m.outcome.tables[0].rowsRead, 1500);
    EXPECT_EQ(m.outcome.tables[0].rowsWritten, 999);
}

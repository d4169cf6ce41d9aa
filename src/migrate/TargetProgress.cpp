/*
 * Records, in a table inside the Firebird target itself, how far a migration run has got, and
 * reads that record back. SettingsDigest hashes the settings and the scripts, so a later run can
 * tell whether the recorded progress belongs to the same work. ReadRecordedRun loads the rows into
 * a TRecordedRun, and DescribeKeptWork turns that into the tables finished, the one cut short, the
 * tables not loaded and the stages still to run. TProgressRecorder writes one row per item through
 * a single prepared UPDATE OR INSERT keyed on kind and number: the digest at -1, the position at
 * -2 and each pump table at its script index.
 */
#include "migrate/TargetProgress.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "convert/NameMap.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "firebird/Database.h"
#include "firebird/Query.h"
#include "firebird/Transaction.h"
#include "migrate/RowText.h"

namespace tessel {

namespace {

// The three kinds of progress row; ITEM_KIND is VARCHAR(8), and each of these words fits in it.
constexpr const char* kDigestKind = "DIGEST";
constexpr const char* kPositionKind = "POSITION";
constexpr const char* kTableKind = "TABLE";

// Every field goes in with its length first, so that no two different lists of fields hash alike.
class Hasher {
  public:
    Hasher() { crypto_generichash_init(&m_state, nullptr, 0, kBytes); }
    void add(std::string_view text) {
        // The length goes in as 8 little-endian bytes, so "ab" hashes as 02 00 00 00 00 00 00 00
        // 'a' 'b', and the fields ("ab","c") and ("a","bc") give different hashes.
        const uint64_t size = text.size();
        std::array<unsigned char, 8> length{};
        for (size_t i = 0; i < length.size(); ++i) {
            length[i] = static_cast<unsigned char>(size >> (8 * i));
        }
        crypto_generichash_update(&m_state, length.data(), length.size());
        crypto_generichash_update(&m_state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    void add(bool flag) { add(std::string_view(flag ? "1" : "0")); }
    void add(const std::vector<std::string>& list) {
        // The item count comes first, so ["x"] followed by the field "y" does not hash like
        // ["x","y"].
        add(std::to_string(list.size()));
        for (const auto& item : list) {
            add(item);
        }
    }
    // Finalises the state, so one Hasher yields one digest: 32 bytes become 64 hex characters, and
    // the array has one more place for the terminator.
    std::string hex() {
        std::array<unsigned char, kBytes> hash{};
        crypto_generichash_final(&m_state, hash.data(), hash.size());
        std::array<char, 2 * kBytes + 1> text{};
        sodium_bin2hex(text.data(), text.size(), hash.data(), hash.size());
        return text.data();
    }

  private:
    static constexpr size_t kBytes = 32;
    crypto_generichash_state m_state{};
};

// Progress counts are stored as text. The whole string must be a non-negative decimal, so "",
// "12a" and "-3" all throw.
int64_t toCount(const std::string& text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        throw Exception(Format("The progress records of the target hold a count that is no count: \"%s\"", text));
    }
    return value;
}

// The statement stages and the data stage, in their order.
constexpr std::array kWorkStages{
    TRunStage::Udfs,   TRunStage::Domains,    TRunStage::Tables,          TRunStage::Data,     TRunStage::Indexes,
    TRunStage::Checks, TRunStage::Generators, TRunStage::GeneratorValues, TRunStage::Triggers, TRunStage::Keys};

// The statements a stage runs (its scripts that are not empty).
int64_t stageStatements(const TConvertInfo& info, TRunStage stage) {
    // A script belongs to a stage when its tag starts with the stage's tag word.
    const std::string_view word = RunStageTagWord(stage);
    return std::count_if(info.Scripts().begin(), info.Scripts().end(), [&](const TScript& script) {
        if (script.tag.compare(0, word.size(), word) != 0) {
            return false;
        }
        // Scripts that are only whitespace or a lone ";" are not counted, so a stage with nothing
        // to run is never reported as not run.
        const std::string text = trim(script.text());
        return !text.empty() && text != ";";
    });
}

}  // namespace

// sodium_init returns 1 when the library is already initialised, which is not below 0, so calling
// this again is harmless.
std::string SettingsDigest(const TConvertInfo& info) {
    if (sodium_init() < 0) {
        throw Exception("The hash library could not be initialised");
    }
    Hasher h;
    // A fixed leading field; changing it makes every digest recorded before it stop matching.
    h.add(std::string_view("tessel run progress 1"));
    h.add(std::string_view(info.CharSet));
    h.add(info.CreateGUIDDomain);
    h.add(info.DefaultValues);
    h.add(info.ExtendedMapping);
    h.add(std::to_string(info.MapMethods.bits()));
    h.add(info.MigrateAutoNumber);
    h.add(std::string_view(info.NameMap().SaveToText()));
    h.add(info.RestrictToTables);
    h.add(info.SkipMetadata);
    h.add(info.SkipTriggers);
    h.add(info.UseDialect3);
    // The script count comes before the scripts, so adding or dropping a script changes the digest
    // even when the tags stay the same.
    h.add(std::to_string(info.Scripts().size()));
    for (const TScript& script : info.Scripts()) {
        h.add(std::string_view(script.tag));
        h.add(script.lines);
    }
    return h.hex();
}

const TRecordedTable* TRecordedRun::table(int64_t script) const {
    for (const auto& t : tables) {
        if (t.script == script) {
            return &t;
        }
    }
    return nullptr;
}

// A target that cannot be connected to, or that has no progress table, gives nothing. A progress
// table with malformed rows throws instead.
std::optional<TRecordedRun> ReadRecordedRun(const TConvertInfo& info) {
    firebird::Database db;
    db.setName(info.IBFileName);
    db.params() = {"user_name=" + info.IBUserName, "password=" + info.IBPassword,
                   std::string("lc_ctype=") + firebird::kConnectionCharSet};
    db.setSqlDialect(info.UseDialect3 ? 3 : 1);
    try {
        db.connect();
    } catch (const Exception&) {
        return std::nullopt;
    }
    firebird::Transaction transaction(db);
    TProgressRecorder probe(db, transaction);
    if (!probe.exists()) {
        return std::nullopt;
    }
    firebird::Query query(db, transaction);
    // Ordering by ITEM_NO reads the position (-2) and the digest (-1) first, then the tables in
    // ascending script order.
    query.setSql(std::string("SELECT ITEM_KIND, ITEM_NO, ITEM_NAME, ROWS_DONE, IS_DONE, STAGE_NO FROM ") +
                 std::string(kProgressTable) + " ORDER BY ITEM_NO");
    query.execute();
    TRecordedRun run;
    while (query.fetch()) {
        const std::string kind = query.asText(0);
        if (kind == kDigestKind) {
            run.digest = query.asText(2);
        } else if (kind == kPositionKind) {
            const int64_t stage = toCount(query.asText(5));
            // Only the upper bound needs checking, because toCount already rejects negative
            // values.
            if (stage > static_cast<int64_t>(TRunStage::Finished)) {
                throw Exception("The progress records of the target name a stage that does not exist");
            }
            run.stage = static_cast<TRunStage>(stage);
            run.statementsDone = toCount(query.asText(3));
        } else if (kind == kTableKind) {
            run.tables.push_back(
                {toCount(query.asText(1)), query.asText(2), toCount(query.asText(3)), query.asText(4) == "1"});
        }
    }
    query.close();
    transaction.commit();
    return run;
}

// Only the first pump table that has a partial record becomes `cut`; later partial ones go to
// notLoaded. Example: pumps at scripts 4, 5 and 6, with 4 complete at 120 rows, 5 partial at 30
// and no record for 6, give complete=[t4,120], cut=t5 at 30 and notLoaded=[t6].
TKeptWork DescribeKeptWork(const TConvertInfo& info, const TRecordedRun& run) {
    TKeptWork kept;
    bool dataDone = true;
    const auto& scripts = info.Scripts();
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (scripts[i].tag.compare(0, kPumpTag.size(), kPumpTag) != 0) {
            continue;
        }
        const std::string name = PumpTableName(scripts[i].tag);
        const TRecordedTable* recorded = run.table(static_cast<int64_t>(i));
        if (recorded != nullptr && recorded->complete) {
            kept.complete.push_back({name, recorded->rows});
        } else if (recorded != nullptr && !kept.cut) {
            kept.cut = TKeptTable{name, recorded->rows};
            dataDone = false;
        } else {
            kept.notLoaded.push_back(name);
            dataDone = false;
        }
    }
    for (TRunStage stage : kWorkStages) {
        const int64_t statements = stageStatements(info, stage);
        // The data stage is done only when every pump table is complete. Any other stage is done
        // when it comes before the recorded stage, or is that stage with all its statements run.
        // Example: recorded Indexes with 3 statements done out of 5 leaves Indexes and every later
        // stage not run.
        const bool done = stage == TRunStage::Data
                              ? dataDone
                              : stage < run.stage || (stage == run.stage && run.statementsDone >= statements);
        // A stage with no statements is never listed.
        if (!done && statements > 0) {
            kept.stagesNotRun.push_back(stage);
        }
    }
    return kept;
}

std::string QuotedTargetTable(const TConvertInfo& info, const std::string& sourceTable) {
    std::string name = info.KnownTableName(sourceTable);
    // Without quoting, the name is upper-cased. The result is always quoted, with inner quotes
    // doubled, so my"t becomes "MY""T".
    if (!info.MapMethods.contains(mmUseQuoted)) {
        name = toUpperAscii(name);  // the name a bare identifier has in the catalog
    }
    return '"' + replaceAll(name, "\"", "\"\"") + '"';
}

// The upsert is prepared once and reused for every write. MATCHING (ITEM_KIND, ITEM_NO) keeps one
// row per kind and number.
TProgressRecorder::TProgressRecorder(firebird::Database& database, firebird::Transaction& transaction)
    : m_transaction(transaction), m_upsert(std::make_unique<firebird::Query>(database, transaction)) {
    m_upsert->setSql(std::string("UPDATE OR INSERT INTO ") + std::string(kProgressTable) +
                     " (ITEM_KIND, ITEM_NO, ITEM_NAME, ROWS_DONE, IS_DONE, STAGE_NO) VALUES (:ITEM_KIND, :ITEM_NO, "
                     ":ITEM_NAME, :ROWS_DONE, :IS_DONE, :STAGE_NO) MATCHING (ITEM_KIND, ITEM_NO)");
}

TProgressRecorder::~TProgressRecorder() = default;

// A commit in create or drop leaves the transaction inactive, so each use restarts it here.
void TProgressRecorder::ensureTransaction() {
    if (!m_transaction.active()) {
        m_transaction.start();
    }
}

bool TProgressRecorder::exists() {
    ensureTransaction();
    firebird::Query query(m_transaction.database(), m_transaction);
    // Compares against the catalog's stored relation name, so kProgressTable must be written in
    // the form the catalog keeps.
    query.setSql("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME");
    query.paramByName("NAME").setText(kProgressTable);
    query.execute();
    const bool found = query.fetch() && query.asText(0) != "0";
    query.close();
    return found;
}

void TProgressRecorder::create(const std::string& digest) {
    ensureTransaction();
    {
        firebird::Query ddl(m_transaction.database(), m_transaction);
        ddl.setSql(std::string("CREATE TABLE ") + std::string(kProgressTable) +
                   " (ITEM_KIND VARCHAR(8) NOT NULL, ITEM_NO INTEGER NOT NULL, ITEM_NAME BLOB SUB_TYPE TEXT "
                   "CHARACTER SET UTF8, ROWS_DONE VARCHAR(20), IS_DONE SMALLINT, STAGE_NO SMALLINT)");
        ddl.executeImmediate();
    }
    // The CREATE TABLE is committed before any row goes into the new table.
    m_transaction.commit();
    ensureTransaction();
    // The digest row sits at -1 and the position row at -2, so they never collide with a table
    // row's script index.
    write(kDigestKind, -1, digest, 0, false, TRunStage::Udfs);
    position(TRunStage::Udfs, 0);
    m_transaction.commit();
}

void TProgressRecorder::position(TRunStage stage, int64_t statementsDone) {
    // ITEM_NAME carries the stage's readable name; ReadRecordedRun reads the stage back from
    // STAGE_NO.
    write(kPositionKind, -2, std::string(RunStageName(stage)), statementsDone, false, stage);
}

// These writes are not committed here; they stay in the shared transaction until the caller
// commits it.
void TProgressRecorder::table(int64_t script, const std::string& name, int64_t rows, bool complete) {
    write(kTableKind, script, name, rows, complete, TRunStage::Data);
}

void TProgressRecorder::write(const char* kind, int64_t number, const std::string& name, int64_t rows, bool done,
                              TRunStage stage) {
    ensureTransaction();
    m_upsert->paramByName("ITEM_KIND").setText(kind);
    m_upsert->paramByName("ITEM_NO").setInt64(number);
    m_upsert->paramByName("ITEM_NAME").setText(name);
    // ROWS_DONE is VARCHAR(20), which is enough for any int64_t written in decimal.
    m_upsert->paramByName("ROWS_DONE").setText(std::to_string(rows));
    m_upsert->paramByName("IS_DONE").setInt64(done ? 1 : 0);
    m_upsert->paramByName("STAGE_NO").setInt64(static_cast<int64_t>(stage));
    m_upsert->execute();
}

void TProgressRecorder::drop() {
    // Releases the prepared upsert, which refers to the progress table, before the table is
    // dropped.
    m_upsert->unprepare();
    ensureTransaction();
    {
        firebird::Query ddl(m_transaction.database(), m_transaction);
        ddl.setSql("DROP TABLE " + std::string(kProgressTable));
        ddl.executeImmediate();
    }
    m_transaction.commit();
}

}  // namespace tessel

/*
 * Verifies a migration into a Firebird database. VerifyMigration opens the source connection and a
 * target attachment and hands them to TVerifier::run. run pairs each table the source lists with a
 * pump script and sends it to a row comparison (verifyTable), a column-only check for views
 * (verifyStructure) or a not-compared entry with its reason (unpumpedTable). Tables run one after
 * another, or over several lanes in runSideBySide, where each lane has its own pair of connections
 * and results are stored by list position. Calls into the caller's handlers go through m_mutex,
 * and a stop request travels as EVerifyStopped up to run, which keeps the tables finished so far.
 */
#include "verify/Verification.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "firebird/Transaction.h"
#include "verify/TableVerifier.h"
#include "verify/TargetCatalog.h"

namespace tessel {

namespace {

// The target table of a source table: the name the name map holds, as the catalog stores it (exactly when
// the migration quoted its names, else in capitals as the engine keeps an unquoted name).
std::optional<TTargetTable> findTargetTable(const TConvertInfo& info, const std::string& sourceTable,
                                            firebird::Database& database, firebird::Transaction& transaction) {
    // Which spelling is tried first follows mmUseQuoted. With quoted names, Orders is looked up as
    // stored and then as ORDERS; without them, ORDERS comes first and then Orders. When neither
    // exists the result is nullopt.
    const std::string known = info.KnownTableName(sourceTable);
    const std::string upper = toUpperAscii(known);
    const bool quoted = info.MapMethods.contains(mmUseQuoted);
    for (const std::string* name : {quoted ? &known : &upper, quoted ? &upper : &known}) {
        if (auto table = ReadTargetTable(database, transaction, *name)) {
            return table;
        }
    }
    return std::nullopt;
}

}  // namespace

TVerifier::TVerifier(const TConvertInfo& info, source::Connection& source, firebird::Database& target,
                     TVerifyOptions options)
    : m_info(info), m_source(source), m_target(target), m_options(std::move(options)), m_rules(info.DefaultValues) {}

std::vector<std::pair<std::string, std::string>> TVerifier::sourceTables() {
    std::vector<std::pair<std::string, std::string>> tables;
    auto rows = m_source.tables();
    // A negative index marks a missing field, and this is checked before any row is read.
    const int nameField = rows->fieldIndex("TABLE_NAME");
    const int typeField = rows->fieldIndex("TABLE_TYPE");
    if (nameField < 0 || typeField < 0) {
        throw Exception("The source's list of tables has no TABLE_NAME or TABLE_TYPE");
    }
    for (; !rows->eof(); rows->moveNext()) {
        tables.emplace_back(rows->field(static_cast<size_t>(nameField)).value.toText(),
                            rows->field(static_cast<size_t>(typeField)).value.toText());
    }
    return tables;
}

TVerifyOutcome TVerifier::run() {
    TVerifyOutcome outcome;
    std::vector<const TScript*> pumps;
    for (const TScript& script : m_info.Scripts()) {
        // A script is in the pump set when its tag starts with kPumpTag; PumpSourceName reads the
        // source table's name back from that tag.
        if (script.tag.compare(0, kPumpTag.size(), kPumpTag) == 0) {
            pumps.push_back(&script);
        }
    }
    // The pump script of a source table: named exactly, else without regard to case (a name the user typed).
    std::vector<bool> taken(pumps.size(), false);
    // Exact names are searched across all scripts before any case-blind match, and taken keeps one
    // script from serving two tables. With scripts for orders and Orders, the table Orders gets
    // its exact script even when orders comes first, and a later table orders still gets its own.
    auto pumpOf = [&](const std::string& table) -> const TScript* {
        for (const bool exact : {true, false}) {
            for (size_t i = 0; i < pumps.size(); ++i) {
                const std::string name = PumpSourceName(pumps[i]->tag);
                if (!taken[i] && (exact ? name == table : equalsIgnoreCase(name, table))) {
                    taken[i] = true;
                    return pumps[i];
                }
            }
        }
        return nullptr;
    };
    try {
        // The list first, so that tables compared side by side still come out in its order.
        std::vector<Item> items;
        for (const auto& [name, type] : sourceTables()) {
            if (type.find("SYSTEM") != std::string::npos) {
                continue;  // the source's own bookkeeping, never a user's table
            }
            // pump may be null here; verifyItem then treats the entry as unpumped, with the listed
            // type.
            items.push_back({pumpOf(name), name, type});
        }
        // A pump script for a table the source no longer lists: compared all the same, which names the fault.
        for (size_t i = 0; i < pumps.size(); ++i) {
            if (!taken[i]) {
                // verifyItem routes an entry by its pump alone, so this empty name and type are
                // never used to choose the check.
                items.push_back({pumps[i], "", ""});
            }
        }
        // Lanes = ParallelTables (at least 1), capped by the item count: 4 with 2 items gives 2
        // lanes, and no items gives 0, so the serial loop does nothing.
        const size_t lanes = std::min(static_cast<size_t>(std::max(m_info.ParallelTables, 1)), items.size());
        if (lanes > 1) {
            runSideBySide(items, lanes, outcome);
        } else {
            for (const Item& item : items) {
                outcome.tables.push_back(verifyItem(item, m_source, m_target));
            }
        }
    } catch (const EVerifyStopped&) {
        // Only a stop is caught here, and outcome.tables keeps what was finished. Any other
        // exception leaves run for the caller, which VerifyMigration turns into the outcome's
        // failure.
        outcome.stopped = true;
    }
    return outcome;
}

TTableVerification TVerifier::verifyItem(const Item& item, source::Connection& source, firebird::Database& target) {
    return item.pump != nullptr ? verifyTable(*item.pump, source, target)
                                : unpumpedTable(item.name, item.type, source, target);
}

void TVerifier::runSideBySide(const std::vector<Item>& items, size_t lanes, TVerifyOutcome& outcome) {
    struct Lane {
        std::unique_ptr<source::Connection> source;
        std::unique_ptr<firebird::Database> target;
    };
    // The further connections are opened here, one after another: one that cannot be made fails the whole
    // verification at once, as the first connection's failure does.
    std::vector<Lane> extra(lanes - 1);
    for (Lane& lane : extra) {
        lane.source = m_options.connectionOpener ? m_options.connectionOpener(m_info.SourceConnectionString)
                                                 : source::openConnection(m_info.SourceConnectionString);
        // Each extra lane copies the main target's file name, connection parameters and dialect,
        // so all lanes attach to the database the same way.
        lane.target = std::make_unique<firebird::Database>();
        lane.target->setName(m_target.name());
        lane.target->params() = m_target.params();
        lane.target->setSqlDialect(m_target.sqlDialect());
        lane.target->connect();
    }
    // One slot per item, filled by whichever lane takes that index, so the outcome keeps list
    // order however the lanes finish.
    std::vector<std::optional<TTableVerification>> results(items.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> stopped{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto work = [&](source::Connection& source, firebird::Database& target) {
        try {
            // next++ is an atomic fetch-add, so every index goes to exactly one lane. A lane takes
            // no new item once any lane has set stopped.
            for (size_t i = next++; i < items.size() && !stopped; i = next++) {
                results[i] = verifyItem(items[i], source, target);
            }
        } catch (const EVerifyStopped&) {
            stopped = true;
        } catch (...) {
            // Under the lock, a later failure replaces an earlier one; setting stopped keeps the
            // other lanes from taking new items.
            const std::lock_guard lock(failureMutex);
            failure = std::current_exception();
            stopped = true;
        }
    };
    std::vector<std::thread> threads;
    for (Lane& lane : extra) {
        threads.emplace_back(work, std::ref(*lane.source), std::ref(*lane.target));
    }
    // The calling thread works as the first lane, on m_source and m_target.
    work(m_source, m_target);
    // Every thread is joined before results, failure or stopped are read, so no lane still writes
    // them.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (Lane& lane : extra) {
        try {
            lane.target->disconnect();
        } catch (const Exception&) {
            // Only read from: nothing is lost.
        }
    }
    // A failure discards all results: the exception leaves with no table pushed to the outcome.
    if (failure) {
        std::rethrow_exception(failure);
    }
    for (auto& result : results) {
        if (result) {
            outcome.tables.push_back(std::move(*result));
        }
    }
    // The finished tables are already in the outcome; throwing the stop lets run set
    // outcome.stopped, as on the serial path.
    if (stopped) {
        throw EVerifyStopped();
    }
}

void TVerifier::feedback(const std::string& text) {
    if (m_options.onFeedback) {
        // The lock makes handler calls from several lanes run one at a time.
        const std::lock_guard lock(m_mutex);
        m_options.onFeedback(text);
    }
}

TTableVerification TVerifier::unpumpedTable(const std::string& sourceTable, const std::string& type,
                                            source::Connection& source, firebird::Database& target) {
    TTableVerification result;
    // A tag is built from kPumpTag, the name and a closing parenthesis, so the table is named the
    // same way a pumped one is.
    result.table = PumpTableName(kPumpTag + sourceTable + ")");
    result.check = TTableCheck::None;
    // The table scripts take every type from "TABLE" upward: tables, and views as empty tables.
    if (type < "TABLE") {
        result.selected = false;
        result.reason = "the migration does not take a source object of the type " + type;
    } else if (!m_info.IsTableIncluded(sourceTable)) {
        result.selected = false;
        result.reason = "not selected";
    } else if (type != "TABLE") {
        // Included, and not a plain table (for instance a view), so only its columns are checked.
        return verifyStructure(sourceTable, std::move(result), source, target);
    } else {
        // check stays None; matches() passes such a table only when selected is false, which this
        // branch does not set.
        result.reason = "the scripts hold no pump statement for it, so its rows were not loaded";
    }
    return result;
}

TTableVerification TVerifier::verifyStructure(const std::string& sourceTable, TTableVerification result,
                                              source::Connection& source, firebird::Database& database) {
    if (m_options.stop.stop_requested()) {
        throw EVerifyStopped();
    }
    feedback("Verifying " + result.table + "...");
    result.check = TTableCheck::Structure;
    try {
        // The catalog read has a short transaction of its own, committed before the source is
        // queried.
        firebird::Transaction transaction(database);
        transaction.start();
        const auto target = findTargetTable(m_info, sourceTable, database, transaction);
        transaction.commit();
        if (!target) {
            throw Exception(Format("The target has no table %s", m_info.KnownTableName(sourceTable)));
        }
        result.targetTable = target->name;
        // WHERE 0=1 returns no rows, only the result's column list.
        auto fields = source.execute("SELECT * FROM " + BracketName(sourceTable) + " WHERE 0=1");
        for (size_t i = 0; i < fields->fieldCount(); ++i) {
            const std::string& column = fields->field(i).name;
            // Each source column is looked up under the name the name map gives its parameter. A
            // column with no match goes to missingColumns, which makes status() report Different.
            const std::string param = m_info.KnownColumnParamName(sourceTable, column);
            if (FindTargetColumn(*target, param) == nullptr) {
                result.missingColumns.push_back(column);
            } else {
                result.columns.push_back(FindTargetColumn(*target, param)->name);
            }
        }
        fields->close();
    } catch (const Exception& e) {
        // Any error becomes this table's failure, so the rest of the list is still verified.
        result.failure = e.message();
    } catch (const std::exception& e) {
        result.failure = e.what();
    }
    return result;
}

TTableVerification TVerifier::verifyTable(const TScript& pumpScript, source::Connection& source,
                                          firebird::Database& database) {
    TTableVerification result;
    result.table = PumpTableName(pumpScript.tag);
    const std::string sourceTable = PumpSourceName(pumpScript.tag);
    if (m_options.stop.stop_requested()) {
        throw EVerifyStopped();
    }
    feedback("Verifying " + result.table + "...");
    try {
        // One transaction spans the catalog read, the plan and the row scan, and it is committed
        // only after verifier.run returns.
        firebird::Transaction transaction(database);
        transaction.start();
        const auto target = findTargetTable(m_info, sourceTable, database, transaction);
        if (!target) {
            throw Exception(Format("The target has no table %s", m_info.KnownTableName(sourceTable)));
        }
        result.targetTable = target->name;
        auto rows = source.execute("SELECT * FROM " + BracketName(sourceTable));
        const TTablePlan plan(m_info, m_rules, pumpScript.tag, pumpScript.text(), *rows, *target, database,
                              transaction);
        result.columnsNotCompared = plan.columnsNotCompared();
        for (const auto& column : plan.columns()) {
            result.columns.push_back(column.targetName);
        }
        for (size_t k : plan.keyColumns()) {
            result.keyColumns.push_back(plan.columns()[k].targetName);
        }
        TTableVerifier verifier(plan, source, database, transaction, m_options.maxDifferences, m_options.stop);
        if (m_options.onProgress) {
            // The callback holds result by reference and is used only during verifier.run in this
            // scope; the lock keeps progress calls from different lanes apart.
            verifier.setProgress([this, &result](int64_t sourceRows, int64_t targetRows) {
                const std::lock_guard lock(m_mutex);
                m_options.onProgress({result.table, sourceRows, targetRows, false});
            });
        }
        verifier.run(std::move(rows), result);
        transaction.commit();
        if (m_options.onProgress) {
            const std::lock_guard lock(m_mutex);
            // The final report uses the totals that verifier.run stored in result.
            m_options.onProgress({result.table, result.sourceRows, result.targetRows, true});
        }
    } catch (const EVerifyStopped&) {
        // A stop must leave the table loop, so it is not turned into this table's failure.
        throw;
    } catch (const Exception& e) {
        result.failure = e.message();
    } catch (const std::exception& e) {
        // A temporary file that cannot be written, memory: the table is not proven, the others still are.
        result.failure = e.what();
    }
    return result;
}

TVerifyOutcome VerifyMigration(const TConvertInfo& info, const TVerifyOptions& options) {
    TVerifyOutcome outcome;
    // SQL-file output has no target database to read, so nothing is opened.
    if (info.OutputType != otIB) {
        outcome.failure = "The migration wrote an SQL file: only a target database can be verified";
        return outcome;
    }
    // Any Exception or std::exception from opening, connecting, run or disconnect lands in
    // failure. Tables from a run that threw are not kept, because outcome is assigned only when
    // run returns.
    try {
        auto source = options.connectionOpener ? options.connectionOpener(info.SourceConnectionString)
                                               : source::openConnection(info.SourceConnectionString);
        firebird::Database target;
        target.setName(info.IBFileName);
        // Read as the pump wrote: the same user, and text as UTF-8 whatever the database's character set, so
        // that a value stored as other characters differs. Dialect 3 where the database has it, else the
        // connection goes on in the database's own dialect.
        target.params() = {"user_name=" + info.IBUserName, "password=" + info.IBPassword,
                           std::string("lc_ctype=") + firebird::kConnectionCharSet};
        target.setSqlDialect(3);
        target.connect();
        outcome = TVerifier(info, *source, target, options).run();
        target.disconnect();
    } catch (const Exception& e) {
        outcome.failure = e.message();
    } catch (const std::exception& e) {
        outcome.failure = e.what();
    }
    return outcome;
}

}  // namespace tessel

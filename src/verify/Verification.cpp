#include "verify/Verification.h"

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
        if (script.tag.compare(0, kPumpTag.size(), kPumpTag) == 0) {
            pumps.push_back(&script);
        }
    }
    // The pump script of a source table: named exactly, else without regard to case (a name the user typed).
    std::vector<bool> taken(pumps.size(), false);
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
        for (const auto& [name, type] : sourceTables()) {
            if (type.find("SYSTEM") != std::string::npos) {
                continue;  // the source's own bookkeeping, never a user's table
            }
            if (const TScript* pump = pumpOf(name)) {
                outcome.tables.push_back(verifyTable(*pump));
            } else {
                outcome.tables.push_back(unpumpedTable(name, type));
            }
        }
        // A pump script for a table the source no longer lists: compared all the same, which names the fault.
        for (size_t i = 0; i < pumps.size(); ++i) {
            if (!taken[i]) {
                outcome.tables.push_back(verifyTable(*pumps[i]));
            }
        }
    } catch (const EVerifyStopped&) {
        outcome.stopped = true;
    }
    return outcome;
}

TTableVerification TVerifier::unpumpedTable(const std::string& sourceTable, const std::string& type) {
    TTableVerification result;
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
        return verifyStructure(sourceTable, std::move(result));
    } else {
        result.reason = "the scripts hold no pump statement for it, so its rows were not loaded";
    }
    return result;
}

TTableVerification TVerifier::verifyStructure(const std::string& sourceTable, TTableVerification result) {
    if (m_options.stop.stop_requested()) {
        throw EVerifyStopped();
    }
    if (m_options.onFeedback) {
        m_options.onFeedback("Verifying " + result.table + "...");
    }
    result.check = TTableCheck::Structure;
    try {
        firebird::Transaction transaction(m_target);
        transaction.start();
        const auto target = findTargetTable(m_info, sourceTable, m_target, transaction);
        transaction.commit();
        if (!target) {
            throw Exception(Format("The target has no table %s", m_info.KnownTableName(sourceTable)));
        }
        result.targetTable = target->name;
        auto fields = m_source.execute("SELECT * FROM " + BracketName(sourceTable) + " WHERE 0=1");
        for (size_t i = 0; i < fields->fieldCount(); ++i) {
            const std::string& column = fields->field(i).name;
            const std::string param = m_info.KnownColumnParamName(sourceTable, column);
            if (FindTargetColumn(*target, param) == nullptr) {
                result.missingColumns.push_back(column);
            } else {
                result.columns.push_back(FindTargetColumn(*target, param)->name);
            }
        }
        fields->close();
    } catch (const Exception& e) {
        result.failure = e.message();
    } catch (const std::exception& e) {
        result.failure = e.what();
    }
    return result;
}

TTableVerification TVerifier::verifyTable(const TScript& pumpScript) {
    TTableVerification result;
    result.table = PumpTableName(pumpScript.tag);
    const std::string sourceTable = PumpSourceName(pumpScript.tag);
    if (m_options.stop.stop_requested()) {
        throw EVerifyStopped();
    }
    if (m_options.onFeedback) {
        m_options.onFeedback("Verifying " + result.table + "...");
    }
    try {
        firebird::Transaction transaction(m_target);
        transaction.start();
        const auto target = findTargetTable(m_info, sourceTable, m_target, transaction);
        if (!target) {
            throw Exception(Format("The target has no table %s", m_info.KnownTableName(sourceTable)));
        }
        result.targetTable = target->name;
        auto rows = m_source.execute("SELECT * FROM " + BracketName(sourceTable));
        const TTablePlan plan(m_info, m_rules, pumpScript.tag, pumpScript.text(), *rows, *target, m_target,
                              transaction);
        result.columnsNotCompared = plan.columnsNotCompared();
        for (const auto& column : plan.columns()) {
            result.columns.push_back(column.targetName);
        }
        for (size_t k : plan.keyColumns()) {
            result.keyColumns.push_back(plan.columns()[k].targetName);
        }
        TTableVerifier(plan, m_source, m_target, transaction, m_options.maxDifferences, m_options.stop)
            .run(std::move(rows), result);
        transaction.commit();
    } catch (const EVerifyStopped&) {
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
    if (info.OutputType != otIB) {
        outcome.failure = "The migration wrote an SQL file: only a target database can be verified";
        return outcome;
    }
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

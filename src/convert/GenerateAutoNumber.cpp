#include "convert/ConvertInfoUnit.h"
#include "convert/GenerationWalk.h"
#include "convert/ScriptBuilders.h"
#include "core/Format.h"
#include "core/Strings.h"

namespace tessel {

namespace {

// The statement that finds a SQL Server identity column.
std::string identityQueryText(std::string_view table, std::string_view column) {
    return "SELECT Name FROM syscolumns WHERE (status & 128) = 128 AND Name=" + SqlLiteral(column) + " " +
           "AND Id = (" + "  SELECT Id " + "  FROM sysobjects " + "  WHERE name=" + SqlLiteral(table) + " " +
           "  AND type='U'" + ")";
}

// The catalog's own word: the "Autoincrement" property that Jet keeps and that the ODBC sources report
// from the driver's auto-unique attribute.
bool hasAutoincrementProperty(const source::Column& column) {
    try {
        const source::Variant& v = column.property("Autoincrement");
        if (v.kind() == source::Variant::Kind::Boolean) {
            return v.boolValue();
        }
        return v.kind() == source::Variant::Kind::Integer && v.intValue() != 0;
    } catch (const Exception&) {
        return false;  // no readable property: not auto-numbered
    }
}

bool isAutoNumber(TConvertInfo& info, const source::Table& table, const source::Column& column) {
    switch (info.SourceProvider) {
        case spJet:
            return hasAutoincrementProperty(column);
        case spSQLServer: {
            auto rows = OpenedCatalog(info).connection().execute(identityQueryText(table.name(), column.name));
            bool found = !rows->eof();
            rows->close();
            return found;
        }
        default:
            // Other sources number their rows too (SQLite AUTOINCREMENT, PostgreSQL serial and identity, MySQL
            // AUTO_INCREMENT); a stored migration without the extended mapping keeps going without them.
            return info.ExtendedMapping && hasAutoincrementProperty(column);
    }
}

int64_t columnMaximum(TConvertInfo& info, const std::string& table, const std::string& column) {
    auto rows =
        OpenedCatalog(info).connection().execute("SELECT MAX(" + BracketName(column) + ") FROM " + BracketName(table));
    int64_t maximum = 0;
    if (!rows->eof() && rows->fieldCount() > 0) {
        maximum = rows->field(size_t{0}).value.toInt();  // a NULL (an empty table) gives 0
    }
    rows->close();
    return maximum;
}

// Calls fn(table, column, generator) for every auto-numbered column, numbering the generators the same way
// on every walk so that the generator and the trigger step agree.
template <typename Fn>
void forEachAutoNumberColumn(TConvertInfo& info, Fn&& fn) {
    int n = 0;
    ForEachSelectedTable(info, [&](const source::Table& table) {
        for (const auto& column : table.columns()) {
            if (!isAutoNumber(info, table, column)) {
                continue;
            }
            std::string generator = GeneratorName(info.MapTableName(table.name(), true),
                                                  info.MapColumnName(table.name(), column.name, true), n);
            ++n;
            fn(table, column, generator);
        }
    });
}

}  // namespace

void TConvertInfo::GenerateGeneratorScripts() {
    if (!MigrateAutoNumber) {
        return;
    }
    forEachAutoNumberColumn(
        *this, [this](const source::Table& table, const source::Column& column, const std::string& generator) {
            const std::string targetName = MapTableName(table.name(), false);
            AddScript("GENERATOR: (" + targetName + ")", std::vector<std::string>{"CREATE GENERATOR " + generator});
            const int64_t start = columnMaximum(*this, table.name(), column.name) + 1;
            AddScript("GEN_INIT: (" + generator + ")",
                      std::vector<std::string>{Format("SET GENERATOR %s TO %d", generator, start)});
        });
}

void TConvertInfo::GenerateTriggerScripts() {
    if (!MigrateAutoNumber) {
        return;
    }
    forEachAutoNumberColumn(
        *this, [this](const source::Table& table, const source::Column& column, const std::string& generator) {
            const std::string targetName = MapTableName(table.name(), false);
            AddScript("TRIGGER: (" + targetName + ")",
                      TriggerLines(TriggerName(generator), targetName, MapColumnName(table.name(), column.name, false),
                                   generator));
        });
}

}  // namespace tessel

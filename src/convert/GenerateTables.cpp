/*
 * Adds the GUID domain script when it is enabled, then one CREATE TABLE script per included
 * catalog entry. For each entry, an empty query against the source gives the column order. Each
 * column becomes one line: the mapped name, the type text, a default clause for SQL Server sources
 * only, and the null clause. Decimals too wide for the target are reported through the scripting
 * feedback. A table the source cannot describe goes to FailTable with the error message and gets
 * no script; the loop moves on to the next table.
 */
#include "convert/ColumnTypes.h"
#include "convert/ConvertInfoUnit.h"
#include "convert/GenerationWalk.h"
#include "core/Format.h"

namespace tessel {

void TConvertInfo::GenerateDomainScripts() {
    if (CreateGUIDDomain) {
        AddScript("DOMAIN: GUID", std::vector<std::string>{"CREATE DOMAIN GUID CHAR(38)"});
    }
}

void TConvertInfo::GenerateTableScripts() {
    source::Catalog& catalog = OpenedCatalog(*this);
    source::Connection& connection = catalog.connection();
    // The same options drive the type text and the decimal width check, so both judge a column
    // alike.
    const ColumnTypeOptions typeOptions{UseDialect3, CreateGUIDDomain, ExtendedMapping};
    // Default clauses are read only from SQL Server sources; every other provider's columns get
    // none.
    const bool readDefaults = SourceProvider == spSQLServer;
    for (size_t t = 0; t < catalog.tableCount(); ++t) {
        const source::Table& table = catalog.table(t);
        // Views pass as well as tables: every type text from "TABLE" upward is taken.
        if (table.type() < "TABLE" || !IsTableIncluded(table.name())) {
            continue;
        }
        const std::string& sourceName = table.name();
        DoScriptingFeedback("Generating script for table " + sourceName + "...");

        // The empty query's fields give the table's defined column order. A source that cannot describe
        // this one table (a name its own queries cannot take, a column reported under another name) fails
        // it alone; the others go on.
        std::vector<const source::Column*> described;
        size_t columnCount = 0;
        try {
            // WHERE 0=1 returns no rows, only the field descriptions, so the result gives the
            // column order without reading any data.
            auto fields = connection.execute("SELECT * FROM " + BracketName(sourceName) + " WHERE 0=1");
            columnCount = table.columns().size();
            described.reserve(fields->fieldCount());
            for (size_t i = 0; i < fields->fieldCount(); ++i) {
                described.push_back(&table.column(fields->field(i).name));
            }
            fields->close();
        } catch (const Exception& e) {
            FailTable(sourceName, e.message());
            continue;
        }
        const std::string targetName = MapTableName(sourceName, false);
        std::vector<std::string> lines;
        lines.reserve(described.size() + 2);
        lines.push_back("CREATE TABLE " + targetName + " (");
        for (size_t i = 0; i < described.size(); ++i) {
            const source::Column& column = *described[i];
            std::string line = "  " + MapColumnName(sourceName, column.name, false) + " " +
                               ColumnTypeText(column, sourceName, typeOptions);
            // A positive width marks a decimal the target cannot hold. The column is still written
            // with its type text, and only a note goes to the feedback.
            if (const int width = DecimalTextWidth(column, typeOptions); width > 0) {
                DoScriptingFeedback(
                    Format("Note: column %s of table %s holds decimals wider than the target's 18 "
                           "digits; they are kept exactly as text of up to %d characters",
                           column.name, sourceName, width));
            }
            if (readDefaults) {
                line += DefaultClause(column, sourceName, connection);
            }
            line += NullClause(column);
            if (i + 1 < columnCount) {
                line += ",";
            }
            lines.push_back(std::move(line));
        }
        lines.emplace_back(")");
        // The script is tagged with the target name, unlike the pump script, which keeps the
        // source name.
        AddScript("TABLE: " + targetName, std::move(lines));
    }
}

}  // namespace tessel

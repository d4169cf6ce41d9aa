/*
 * The customize page's logic without widgets: option consistency rules, conversion between map
 * methods and drop-down positions through kMethodAt, the character set list, UDF library discovery
 * by file suffix, source table listing, the restriction label and check list ticks. Both table
 * listers open a connection and bind the name field (and, in one, the type field) before the loop.
 * They then read that binding on each row until eof and close the rowset.
 */
#include "CustomizeRules.h"

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "source/Source.h"
#include "text/FileIterator.h"

namespace tessel::wizard {

namespace {

// Same order as kMapMethodTexts: position 0 is quotes, 1 underscores, 2 remove whitespace.
constexpr TMapMethod kMethodAt[] = {mmUseQuoted, mmUnderscores, mmRemoveWhiteSpace};
constexpr std::string_view kLibrarySuffix = "_setup.sql";

}  // namespace

// Each case reacts to one option's new state, changes at most one other setting and returns at the
// first change. An index outside 0 to 5, or options 4 and 5, changes nothing.
std::string applyOptionRule(int index, TOptionState& state) {
    auto& c = state.checked;
    if (index < 0 || index >= kOptionCount) {
        return {};
    }
    const bool on = c[static_cast<size_t>(index)];
    switch (index) {
        case optUseDialect3:
            if (!on && state.mapMethod == mmUseQuoted) {
                state.mapMethod = mmUnderscores;
                return "Not using dialect 3 implies not using quoted identifiers.";
            }
            break;
        case optMigrateAutoNumber:
            // Unticking "Migrate autonumeric fields" while triggers are still generated also ticks
            // "Skip trigger generation".
            if (!on && !c[optSkipTriggers]) {
                c[optSkipTriggers] = true;
                return "Removing AutoNumber support implies not generating triggers.";
            }
            break;
        case optSkipMetadata:
            if (on && !c[optSkipTriggers]) {
                c[optSkipTriggers] = true;
                return "Skipping metadata implies not generating triggers.";
            }
            break;
        case optSkipTriggers:
            // This is the converse of the skip-metadata rule: together they keep "skip metadata"
            // from being ticked while "skip triggers" is unticked.
            if (!on && c[optSkipMetadata]) {
                c[optSkipMetadata] = false;
                return "Generating triggers implies generating metadata.";
            }
            break;
        default:
            break;
    }
    return {};
}

int mapMethodPosition(TMapMethod method) {
    // The bound 3 matches the size of kMethodAt. An unmatched method returns -1.
    for (int i = 0; i < 3; ++i) {
        if (kMethodAt[i] == method) {
            return i;
        }
    }
    return -1;
}

TMapMethod mapMethodAt(int position) {
    if (position < 0 || position >= 3) {
        throw Exception(Format("Unknown map method index: %d", position));
    }
    return kMethodAt[position];
}

const std::vector<std::string>& characterSets() {
    static const std::vector<std::string> sets = {
        "UTF8",   "ASCII",     "BIG_5",       "CYRL",      "DOS437",  "DOS850",    "DOS852",   "DOS857", "DOS860",
        "DOS861", "DOS863",    "DOS865",      "EUCJ_0208", "GB_2312", "ISO8859_1", "KSC_5601", "NEXT",   "NONE",
        "OCTETS", "SJIS_0208", "UNICODE_FSS", "WIN1250",   "WIN1251", "WIN1252",   "WIN1253",  "WIN1254"};
    return sets;
}

std::vector<std::string> listUdfLibraries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    ListFiles(names, folder.string(), "*" + std::string(kLibrarySuffix), 0, false);
    if (names.empty()) {
        throw Exception("There are no libraries to select");
    }
    for (auto& name : names) {
        // Removes the suffix from each file name, so "mylib_setup.sql" becomes "mylib".
        name.resize(name.size() - kLibrarySuffix.size());
    }
    return names;
}

std::vector<std::string> listSourceTables(const std::string& connectionText) {
    auto connection = source::openConnection(connectionText);
    auto rows = connection->tables();
    std::vector<std::string> names;
    // The fields are looked up once. Inside the loop, their value is read after each moveNext,
    // giving the current row.
    const auto& name = rows->field("TABLE_NAME");
    const auto& type = rows->field("TABLE_TYPE");
    for (; !rows->eof(); rows->moveNext()) {
        // Views and system tables have other types and are skipped.
        if (type.value.toText() == "TABLE") {
            names.push_back(name.value.toText());
        }
    }
    rows->close();
    return names;
}

std::vector<std::string> sourceTableNames(const std::string& connectionText) {
    auto connection = source::openConnection(connectionText);
    auto rows = connection->tables();
    std::vector<std::string> names;
    const auto& name = rows->field("TABLE_NAME");
    for (; !rows->eof(); rows->moveNext()) {
        // No type filter here, so views and system tables are included too.
        names.push_back(name.value.toText());
    }
    rows->close();
    return names;
}

std::string tableRestrictionText(size_t chosen, size_t offered) {
    if (chosen == 0) {
        return "All tables";
    }
    // The singular is used only when the offered count is unknown: 1 chosen with 0 offered gives
    // "1 table", while 1 of 9 gives "1 of 9 tables".
    const char* noun = chosen == 1 && offered == 0 ? "table" : "tables";
    return offered == 0 ? Format("%d %s", chosen, noun) : Format("%d of %d %s", chosen, offered, noun);
}

// Compares every item against every chosen name, ignoring case, so a chosen "Orders" ticks an
// offered "ORDERS".
std::vector<bool> tickedItems(const std::vector<std::string>& items, const std::vector<std::string>& chosen) {
    std::vector<bool> ticked(items.size(), false);
    for (size_t i = 0; i < items.size(); ++i) {
        for (const auto& name : chosen) {
            if (equalsIgnoreCase(items[i], name)) {
                ticked[i] = true;
                break;
            }
        }
    }
    return ticked;
}

}  // namespace tessel::wizard

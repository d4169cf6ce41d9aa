#pragma once

// The customize migration page's decisions without widgets: the rules that keep the six options consistent
// while the user clicks, the name-map method's place in its drop-down, the character sets offered, the UDF
// libraries and source tables the page lists, and which entries a check list shows ticked.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/ConvertInfoUnit.h"

namespace tessel::wizard {

// The six options in the order of the page's check list.
enum TOptionIndex : int {
    optUseDialect3 = 0,
    optMigrateAutoNumber = 1,
    optSkipMetadata = 2,
    optSkipTriggers = 3,
    optCreateGUIDDomain = 4,
    optInterruptOnErrors = 5,
};
inline constexpr int kOptionCount = 6;
inline constexpr std::array<const char*, kOptionCount> kOptionTexts = {
    "Use dialect 3.",           "Migrate autonumeric fields.", "Skip metadata generation.",
    "Skip trigger generation.", "Create GUID domain.",         "Interrupt on errors."};

struct TOptionState {
    std::array<bool, kOptionCount> checked{};
    TMapMethod mapMethod = mmUnderscores;
};

// Applies the rule for a user's change of option `index`, whose new state `state` already holds: may tick or
// untick another option or switch the method. Returns the message to show, empty when no rule applied.
std::string applyOptionRule(int index, TOptionState& state);

// The drop-down's entries in their order, and the method at a position and back. An unknown position fails
// with "Unknown map method index: %d".
inline constexpr std::array<const char*, 3> kMapMethodTexts = {"Use quotes (dialect 3 only)", "Use underscores",
                                                               "Remove whitespace"};
int mapMethodPosition(TMapMethod method);
TMapMethod mapMethodAt(int position);

// The character sets the drop-down offers, "UTF8" (what an empty setting means) first.
const std::vector<std::string>& characterSets();

// The names of the UDF libraries whose "<name>_setup.sql" lies in folder, in the folder's order. Fails with
// "There are no libraries to select" when there is none.
std::vector<std::string> listUdfLibraries(const std::filesystem::path& folder);

// The source's tables of type "TABLE" (no views or system tables), in the order the source lists them.
std::vector<std::string> listSourceTables(const std::string& connectionText);
// Every name the source lists among its tables, whatever the type: what a table list may name.
std::vector<std::string> sourceTableNames(const std::string& connectionText);

// The table restriction in force, as the page and the dialog show it: "All tables" when nothing is chosen
// (nothing chosen means every table), else "3 of 9 tables", or "3 tables" while the number offered is unknown
// (offered 0).
std::string tableRestrictionText(size_t chosen, size_t offered);

// Which of `items` a check list shows ticked for the names chosen before (compared without regard to case;
// a chosen name that is not offered is ignored).
std::vector<bool> tickedItems(const std::vector<std::string>& items, const std::vector<std::string>& chosen);

}  // namespace tessel::wizard

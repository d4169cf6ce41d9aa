#pragma once

// What a file dropped on the source page's editor writes into the connection text. Without widgets, so that
// every kind of file is tested as plain text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::wizard {

// The names of one drop, sorted without regard to letter case (the order the drop delivers them in).
std::vector<std::string> sortedDropNames(std::vector<std::string> names);

// The folder of a dropped file: the path up to its last "/", without that slash, except that the root keeps
// it ("/orders.csv" lies in "/"). A name without any slash has no folder.
std::string droppedFileFolder(std::string_view path);

// The editor's lines after a drop of `files` (any order; the first name in case-insensitive order is used):
// a Jet file (.mdb, .accdb) and a SQLite file (.db, .sqlite, .sqlite3) replace the text with their
// connection, a workgroup file (.mdw) completes the current text, a text file (.txt, .tab, .tsv, .csv)
// replaces it with the text driver over its folder. nullopt for no file or a kind the page does not know:
// the editor is left as it is.
std::optional<std::vector<std::string>> droppedSourceLines(const std::vector<std::string>& currentLines,
                                                           std::vector<std::string> files);

}  // namespace tessel::wizard

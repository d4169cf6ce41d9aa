#pragma once

#include <memory>

#include "source/Source.h"
#include "source/sqlite/SqliteDatabase.h"

namespace tessel::source::sqlite {

// The catalog of an open file; a file without tables or views gives an empty catalog, whose emptyMessage
// names the file.
std::unique_ptr<Catalog> makeCatalog(std::shared_ptr<Database> database);

// Whether a CREATE TABLE statement asks for AUTOINCREMENT (the word outside names, literals and comments).
bool declaresAutoincrement(std::string_view createStatement);

}  // namespace tessel::source::sqlite

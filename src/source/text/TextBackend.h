#pragma once

#include <memory>

#include "source/ConnectionText.h"
#include "source/Source.h"

namespace tessel::source::text {

// A folder of text files opened as a database, as the ODBC text driver would: "DBQ=" or "DefaultDir=" names
// the folder, "Extensions List=" the file extensions that make tables, and the folder's "Schema.ini"
// describes each file.
std::unique_ptr<Catalog> openTextCatalog(const ConnectionText& connection);
std::unique_ptr<Connection> openTextConnection(const ConnectionText& connection);

}  // namespace tessel::source::text

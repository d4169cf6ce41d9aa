#pragma once

#include <memory>
#include <string>

#include "source/Source.h"

namespace tessel::source::odbc {

// Opens an ODBC source on an ODBC connection string ("Driver=…;…" or "DSN=…;…").
std::unique_ptr<Catalog> openOdbcCatalog(const std::string& odbcString);
std::unique_ptr<Connection> openOdbcConnection(const std::string& odbcString);

}  // namespace tessel::source::odbc

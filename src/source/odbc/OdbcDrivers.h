#pragma once

// What the ODBC driver manager has installed: the names a user picks a data source or a driver by.

#include <string>
#include <vector>

namespace tessel::source::odbc {

// The data source names and the driver names, in the driver manager's order. Fails with a SourceError when
// the driver manager cannot be started.
std::vector<std::string> dataSourceNames();
std::vector<std::string> driverNames();

}  // namespace tessel::source::odbc

#include "source/odbc/OdbcDrivers.h"

#include "source/odbc/OdbcHandle.h"

namespace tessel::source::odbc {

namespace {

// SQLDataSources and SQLDrivers share one shape: a name and a description per call, first then next.
using ListFunction = SQLRETURN (*)(SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLCHAR*, SQLSMALLINT,
                                   SQLSMALLINT*);

std::vector<std::string> names(ListFunction list) {
    Handle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    check(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), env,
          "Could not set up ODBC");
    std::vector<std::string> found;
    SQLCHAR name[512];
    SQLCHAR description[1024];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;
         succeeded(list(env.get(), direction, name, static_cast<SQLSMALLINT>(sizeof name), &nameLength, description,
                        static_cast<SQLSMALLINT>(sizeof description), &descriptionLength));
         direction = SQL_FETCH_NEXT) {
        found.emplace_back(reinterpret_cast<const char*>(name));
    }
    return found;
}

}  // namespace

std::vector<std::string> dataSourceNames() {
    return names(&SQLDataSources);
}

std::vector<std::string> driverNames() {
    return names(&SQLDrivers);
}

}  // namespace tessel::source::odbc

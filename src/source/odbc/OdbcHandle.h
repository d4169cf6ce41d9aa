#pragma once

// Thin RAII over unixODBC handles and the diagnostics that turn a failed call into a SourceError.

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>

#include "source/SourceError.h"

namespace tessel::source::odbc {

// One ODBC handle of a given type, freed when the owner goes away.
class Handle {
  public:
    Handle() = default;
    Handle(SQLSMALLINT type, SQLHANDLE parent);
    ~Handle();
    Handle(Handle&& other) noexcept;
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    SQLHANDLE get() const { return m_handle; }
    SQLSMALLINT type() const { return m_type; }
    void reset();

  private:
    SQLSMALLINT m_type = 0;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

// The driver's diagnostic records of a handle: "[SQLSTATE] message" lines joined by "; ".
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle);
// The first SQLSTATE of a handle's diagnostics, or the empty text.
std::string firstSqlState(SQLSMALLINT type, SQLHANDLE handle);

inline bool succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Throws a SourceError "<what>: <driver's message>" unless rc is a success.
void check(SQLRETURN rc, const Handle& handle, std::string_view what);

}  // namespace tessel::source::odbc

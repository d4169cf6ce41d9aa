#include "source/odbc/OdbcHandle.h"

#include <algorithm>
#include <utility>

namespace tessel::source::odbc {

Handle::Handle(SQLSMALLINT type, SQLHANDLE parent) : m_type(type) {
    SQLRETURN rc = SQLAllocHandle(type, parent, &m_handle);
    if (!succeeded(rc)) {
        std::string message = "Could not allocate an ODBC handle";
        if (parent != SQL_NULL_HANDLE) {
            message += ": " + diagnostics(type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV, parent);
        }
        m_handle = SQL_NULL_HANDLE;
        throw SourceError(message);
    }
}

Handle::~Handle() {
    reset();
}

Handle::Handle(Handle&& other) noexcept : m_type(other.m_type), m_handle(std::exchange(other.m_handle, SQLHANDLE{})) {}

Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        reset();
        m_type = other.m_type;
        m_handle = std::exchange(other.m_handle, SQLHANDLE{});
    }
    return *this;
}

void Handle::reset() {
    if (m_handle != SQL_NULL_HANDLE) {
        SQLFreeHandle(m_type, m_handle);
        m_handle = SQL_NULL_HANDLE;
    }
}

std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::string result;
    for (SQLSMALLINT record = 1; record < 20; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[1024] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(type, handle, record, state, &native, text, sizeof text, &length);
        if (!succeeded(rc)) {
            break;
        }
        if (!result.empty()) {
            result += "; ";
        }
        size_t n = length < 0 ? 0 : std::min<size_t>(static_cast<size_t>(length), sizeof text - 1);
        result += "[";
        result += reinterpret_cast<const char*>(state);
        result += "] ";
        result.append(reinterpret_cast<const char*>(text), n);
    }
    return result.empty() ? std::string("no message from the driver") : result;
}

std::string firstSqlState(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!succeeded(SQLGetDiagRec(type, handle, 1, state, &native, nullptr, 0, &length))) {
        return {};
    }
    return reinterpret_cast<const char*>(state);
}

void check(SQLRETURN rc, const Handle& handle, std::string_view what) {
    if (!succeeded(rc)) {
        throw SourceError(std::string(what) + ": " + diagnostics(handle.type(), handle.get()));
    }
}

}  // namespace tessel::source::odbc

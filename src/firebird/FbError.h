#pragma once

#include <cstdint>
#include <string>

#include "core/Exception.h"

namespace tessel::firebird {

// A failure reported by the Firebird client or engine. The message holds the engine's own lines, joined
// with CR LF, after the text of what the client was doing when it failed.
class FbError : public Exception {
  public:
    FbError(const std::string& message, int sqlCode = 0, intptr_t engineCode = 0)
        : Exception(message, "EFirebirdError"), m_sqlCode(sqlCode), m_engineCode(engineCode) {}

    int sqlCode() const noexcept { return m_sqlCode; }
    // The first error number of the status vector (an isc_… code), 0 when the failure is the client's own.
    intptr_t engineCode() const noexcept { return m_engineCode; }

  private:
    int m_sqlCode;
    intptr_t m_engineCode;
};

namespace detail {
// Throws FbError when the status vector holds an error; `action` says what failed ("Preparing statement").
void check(const intptr_t* status, const char* action);
void check(const intptr_t* status, const std::string& action);
// The engine's lines of a failed status vector, joined with CR LF.
std::string statusText(const intptr_t* status);
}  // namespace detail

}  // namespace tessel::firebird

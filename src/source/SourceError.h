#pragma once

#include <cstdint>
#include <string>

#include "core/Exception.h"

namespace tessel::source {

// The two error numbers callers test.
constexpr uint32_t kErrItemNotFound = 0x800A0CC1;  // a named item is not in the collection
constexpr uint32_t kErrNotSupported = 0x800A0CB3;  // the provider does not support the operation
constexpr uint32_t kErrProvider = 0x80004005;      // any other failure of the provider

// A failure of the source layer: the provider's message and an error number.
class SourceError : public Exception {
  public:
    SourceError(const std::string& message, uint32_t number = kErrProvider)
        : Exception(message, "ESourceError"), m_number(number) {}
    uint32_t number() const noexcept { return m_number; }

  private:
    uint32_t m_number;
};

}  // namespace tessel::source

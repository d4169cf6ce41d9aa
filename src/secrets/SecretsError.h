#pragma once

#include <string>

#include "core/Exception.h"

namespace tessel::secrets {

// A failure of the credential store or of a sealed value: a missing or unsafe key file, a value that does
// not open with this user's key, a store file that cannot be written.
class SecretsError : public Exception {
  public:
    explicit SecretsError(const std::string& message) : Exception(message, "ESecretsError") {}
};

}  // namespace tessel::secrets

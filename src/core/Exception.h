#pragma once

#include <stdexcept>
#include <string>

namespace tessel {

// The base of every failure the system raises: a message and the name of the failure's kind, which the
// unattended run's log and the wizard's error texts show ("Exception" for a plain failure).
class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message, std::string kindName = "Exception")
        : std::runtime_error(message), m_kindName(std::move(kindName)) {}

    const std::string& kindName() const noexcept { return m_kindName; }
    std::string message() const { return what(); }

  private:
    std::string m_kindName;
};

// The kind name of any failure: an Exception's own, else the class name without its namespaces
// ("filesystem_error", "bad_alloc").
std::string FailureKindName(const std::exception& failure);

}  // namespace tessel

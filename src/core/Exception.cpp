/*
 * Gives each caught failure a kind name for reports. For an Exception that is its stored name; for
 * any other failure it is the class name from RTTI, demangled through the C++ ABI where possible
 * and cut after its last "::".
 */
#include "core/Exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tessel {

std::string FailureKindName(const std::exception& failure) {
    if (const auto* own = dynamic_cast<const Exception*>(&failure)) {
        return own->kindName();
    }
    const char* mangled = typeid(failure).name();
    int status = 0;
    // The demangled buffer comes from malloc, so it is released with free.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    if (auto colon = name.rfind("::"); colon != std::string::npos) {
        name.erase(0, colon + 2);
    }
    return name;
}

}  // namespace tessel

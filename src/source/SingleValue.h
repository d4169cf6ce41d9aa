#pragma once

#include <cfloat>
#include <charconv>
#include <cmath>

namespace tessel::source {

// The value of a 4-byte Single as the double of its shortest decimal form, so that 0.15f arrives as 0.15
// and not as 0.15000000596…, as the providers show a Single. Near the largest Single that decimal lies beyond it
// (3.4028235e38 > FLT_MAX), and a target's 4-byte column would refuse it: there the value itself is taken.
inline double widenSingle(float value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    double result = value;
    if (ec == std::errc()) {
        std::from_chars(buffer, end, result);
    }
    return std::fabs(result) > FLT_MAX && std::isfinite(value) ? static_cast<double>(value) : result;
}

}  // namespace tessel::source

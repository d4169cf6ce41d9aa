#pragma once

#include <charconv>

namespace tessel::source {

// The value of a 4-byte Single as the double of its shortest decimal form, so that 0.15f arrives as 0.15
// and not as 0.15000000596…, as the providers show a Single.
inline double widenSingle(float value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    double result = value;
    if (ec == std::errc()) {
        std::from_chars(buffer, end, result);
    }
    return result;
}

}  // namespace tessel::source

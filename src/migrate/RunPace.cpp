#include "migrate/RunPace.h"

#include <algorithm>
#include <cstdio>

namespace tessel {

std::optional<double> TableFraction(const TTableProgress& table) {
    if (table.rowsTotal > 0) {
        return std::min(1.0, static_cast<double>(table.rowsRead) / static_cast<double>(table.rowsTotal));
    }
    if (table.rowsTotal == 0) {
        return 1.0;
    }
    if (table.fractionRead >= 0) {
        return std::min(table.fractionRead, 1.0);
    }
    return std::nullopt;
}

double RowsPerSecond(int64_t rows, double seconds) {
    return seconds > 0 ? static_cast<double>(rows) / seconds : 0;
}

std::optional<double> SecondsLeft(double seconds, double fraction) {
    if (!(fraction > 0 && fraction < 1) || seconds < 0) {
        return std::nullopt;
    }
    return seconds * (1 - fraction) / fraction;
}

std::string DurationText(double seconds) {
    const auto s = static_cast<long long>(std::max(seconds, 0.0) + 0.5);
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    } else if (s >= 60) {
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%llds", s);
    }
    return text;
}

std::string GroupedCount(int64_t n) {
    // Through an unsigned value: the lowest int64_t has no positive counterpart.
    const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const std::string digits = std::to_string(magnitude);
    std::string out = n < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

}  // namespace tessel

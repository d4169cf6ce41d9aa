#pragma once

// The arithmetic of a run's pace, shared by every display of a running migration: how far a table is, rows per
// second, the time left, and how counts and durations read. Nothing here knows of a window or a terminal.

#include <cstdint>
#include <optional>
#include <string>

#include "migrate/RunProgress.h"

namespace tessel {

// How far the table is, 0 to 1: the rows read of its counted total, or how far its source has read (text
// files); 1 for a table counted empty; nullopt when neither is known.
std::optional<double> TableFraction(const TTableProgress& table);

// Rows per second; 0 before any time has passed.
double RowsPerSecond(int64_t rows, double seconds);

// The time left when `fraction` of the work took `seconds`: nullopt before anything is done or once all is.
std::optional<double> SecondsLeft(double seconds, double fraction);

// "1:02:03", "4:05" or "12s".
std::string DurationText(double seconds);

// "1,234,567": digits grouped by thousands.
std::string GroupedCount(int64_t n);

}  // namespace tessel

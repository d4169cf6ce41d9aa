#include "source/DateTimeText.h"

namespace tessel::source {

namespace {

bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// hh:nn[:ss[.fraction]] from pos to the end of s.
bool parseTime(std::string_view s, size_t pos, DateTime& dt) {
    if (!readDigits(s, pos, 1, 2, dt.hour) || pos >= s.size() || s[pos] != ':') {
        return false;
    }
    ++pos;
    if (!readDigits(s, pos, 2, 2, dt.minute)) {
        return false;
    }
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!readDigits(s, pos, 2, 2, dt.second)) {
            return false;
        }
        if (pos < s.size() && s[pos] == '.') {
            if (!readFraction(s, ++pos, dt.microsecond)) {
                return false;
            }
        }
    }
    return pos == s.size() && dt.hour < 24 && dt.minute < 60 && dt.second < 60;
}

}  // namespace

bool readDigits(std::string_view s, size_t& pos, size_t minDigits, size_t maxDigits, int& out) {
    size_t start = pos;
    out = 0;
    while (pos < s.size() && pos - start < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        out = out * 10 + (s[pos] - '0');
        ++pos;
    }
    return pos - start >= minDigits;
}

bool readFraction(std::string_view s, size_t& pos, int& microseconds) {
    const size_t start = pos;
    int fraction = 0;
    if (!readDigits(s, pos, 1, 9, fraction)) {
        return false;
    }
    size_t digits = pos - start;
    for (; digits < 6; ++digits) {
        fraction *= 10;
    }
    for (; digits > 6; --digits) {
        fraction /= 10;
    }
    microseconds = fraction;
    return true;
}

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

bool parseIsoDateTime(std::string_view s, DateTime& out) {
    DateTime dt;
    size_t pos = 0;
    const size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon > 2) {
        if (!readDigits(s, pos, 4, 4, dt.year) || pos >= s.size()) {
            return false;
        }
        const char separator = s[pos];
        if (separator != '-' && separator != '/' && separator != '.') {
            return false;
        }
        ++pos;
        if (!readDigits(s, pos, 1, 2, dt.month) || pos >= s.size() || s[pos] != separator) {
            return false;
        }
        ++pos;
        if (!readDigits(s, pos, 1, 2, dt.day)) {
            return false;
        }
        if (dt.year < 1 || dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > daysInMonth(dt.year, dt.month)) {
            return false;
        }
        if (pos < s.size()) {
            if (s[pos] != ' ' && s[pos] != 'T') {
                return false;
            }
            ++pos;
            if (!parseTime(s, pos, dt)) {
                return false;
            }
        }
    } else if (!parseTime(s, 0, dt)) {
        return false;
    }
    out = dt;
    return true;
}

}  // namespace tessel::source

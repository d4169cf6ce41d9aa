#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

namespace detail {
std::string formatArgs(std::string_view format, const std::vector<std::string>& args);

inline std::string formatArgText(std::string_view s) {
    return std::string(s);
}
inline std::string formatArgText(const char* s) {
    return s ? std::string(s) : std::string();
}
inline std::string formatArgText(const std::string& s) {
    return s;
}
template <std::integral T>
std::string formatArgText(T v) {
    return std::to_string(v);
}
}  // namespace detail

// The system's printf-like formatter: "%s" and "%d" take the next argument in turn (both accept text and
// integers), "%%" is a percent sign. Too few arguments, or another conversion letter, is a failure.
template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
    return detail::formatArgs(format, {detail::formatArgText(args)...});
}

}  // namespace tessel

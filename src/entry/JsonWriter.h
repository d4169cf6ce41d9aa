#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::cli {

// A small streaming JSON writer for the run summary. Every text is escaped: quotes, backslashes and control
// characters, and bytes that are not UTF-8 (a source name may hold any) become U+FFFD, so the output always
// parses.
class JsonWriter {
  public:
    explicit JsonWriter(std::ostream& out) : m_out(out) {}

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(int64_t number);
    JsonWriter& value(double number);  // three decimals; null when not finite
    JsonWriter& value(bool flag);
    JsonWriter& null();

    static std::string quoted(std::string_view text);

  private:
    void beforeValue();

    std::ostream& m_out;
    std::vector<bool> m_first;  // per open object or array: no member written yet
    bool m_afterKey = false;
};

}  // namespace tessel::cli

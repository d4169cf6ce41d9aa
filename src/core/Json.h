#pragma once

// JSON output: a text as a JSON string, and a small streaming writer of objects and arrays. Every text is
// escaped (quotes, backslashes, control characters), and bytes that are no valid UTF-8 (a source name may hold
// any) become U+FFFD, so the output always parses.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// Appends a text as a JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view text);
std::string JsonQuoted(std::string_view text);

// Writes compact JSON: no blanks between members, a comma before every member but the first.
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
    // A value that is JSON already (a document another part wrote), placed as it is.
    JsonWriter& json(std::string_view document);

  private:
    void beforeValue();
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);

    std::ostream& m_out;
    std::vector<bool> m_first;  // per open object or array: no member written yet
    bool m_afterKey = false;
};

}  // namespace tessel

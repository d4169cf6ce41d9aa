#pragma once

// The update list: a small text document that announces updates of one or more products, one topic each.

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exception.h"

namespace tessel {

// A calendar date and time of day to the minute, written "2002.06.28.13.35" (year, month, day, hour,
// minute). Ordered in time.
struct UpdateStamp {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;

    auto operator<=>(const UpdateStamp&) const = default;
    // "yyyy-mm-dd".
    std::string shortDate() const;
};

// A text the update list holds where a number, a date or a line should be: kind "EConvertError" for a
// value that does not convert, "EListError" for a line the counts announce but the list lacks.
class EUpdateListError : public Exception {
  public:
    using Exception::Exception;
};

// The decimal (or "$" hexadecimal) integer of text, with an optional sign; fails with EConvertError.
int updateListInteger(std::string_view text);
// Parses the date-time form; fails with EConvertError on a missing or empty part or an impossible date
// or time of day. Parts after the minute are ignored.
UpdateStamp parseUpdateStamp(std::string_view text);

struct TIBUpdateTopic {
    std::string Name;  // the product key
    std::string Title;
    UpdateStamp Date;
    std::vector<std::string> Lines;
};

class TIBUpdateDocument {
  public:
    int MajorVersion = 1;
    int MinorVersion = 0;
    UpdateStamp Date;

    // Fills the document from the list's lines. On failure the document keeps the topics read before it.
    void Parse(const std::vector<std::string>& lines);
    // The first topic whose name equals key without regard to letter case; nullptr when there is none.
    const TIBUpdateTopic* FindTopic(std::string_view key) const;
    void Clear() { m_topics.clear(); }

    std::size_t TopicCount() const { return m_topics.size(); }
    const TIBUpdateTopic& Topic(std::size_t index) const { return m_topics.at(index); }

  private:
    std::vector<TIBUpdateTopic> m_topics;
};

}  // namespace tessel

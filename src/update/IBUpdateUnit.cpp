#include "update/IBUpdateUnit.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/Format.h"
#include "core/Strings.h"

namespace tessel {

namespace {

EUpdateListError convertError(const std::string& message) {
    return EUpdateListError(message, "EConvertError");
}

// A value quoted in a message, cut short: a hostile list may hold a line of any length.
std::string quoted(std::string_view text) {
    constexpr std::size_t kShown = 60;
    if (text.size() <= kShown) {
        return "'" + std::string(text) + "'";
    }
    return "'" + utf8LeftBytes(text, kShown) + "...'";
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Reads the list from the top; every line read is consumed, and a failure names the line it concerns.
class LineReader {
  public:
    explicit LineReader(const std::vector<std::string>& lines) : m_lines(lines) {}

    bool atEnd() const { return m_next >= m_lines.size(); }

    const std::string& next(std::string_view what) {
        if (atEnd()) {
            throw EUpdateListError(
                Format("The update list ends at line %d where %s was expected", m_lines.size(), std::string(what)),
                "EListError");
        }
        return m_lines[m_next++];
    }

    // Runs a conversion of the line just read; its failure names that line.
    template <typename Convert>
    auto convert(Convert&& conversion) {
        try {
            return conversion();
        } catch (const EUpdateListError& e) {
            throw EUpdateListError(Format("Line %d of the update list: %s", m_next, e.message()), e.kindName());
        }
    }

  private:
    const std::vector<std::string>& m_lines;
    std::size_t m_next = 0;
};

}  // namespace

std::string UpdateStamp::shortDate() const {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", Year, Month, Day);
    return text;
}

int updateListInteger(std::string_view text) {
    std::string_view rest = text;
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    int base = 10;
    if (!rest.empty() && rest.front() == '$') {
        base = 16;
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        throw convertError(Format("%s is not a valid integer value", quoted(text)));
    }
    // The magnitude may reach one past the largest int: the most negative int.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int>::max()} + 1;
    int64_t magnitude = 0;
    for (char c : rest) {
        const int digit = base == 16 ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) {
            throw convertError(Format("%s is not a valid integer value", quoted(text)));
        }
        magnitude = magnitude * base + digit;
        if (magnitude > kLimit) {
            throw convertError(Format("%s is out of the integer range", quoted(text)));
        }
    }
    if (!negative && magnitude == kLimit) {
        throw convertError(Format("%s is out of the integer range", quoted(text)));
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

UpdateStamp parseUpdateStamp(std::string_view text) {
    int parts[5] = {};
    std::string_view rest = text;
    for (int& part : parts) {
        const auto dot = rest.find('.');
        const std::string_view piece = rest.substr(0, dot);
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
        try {
            part = updateListInteger(piece);
        } catch (const EUpdateListError& e) {
            throw convertError(
                Format("%s is not a date and time (year.month.day.hour.minute): %s", quoted(text), e.message()));
        }
    }
    const UpdateStamp stamp{parts[0], parts[1], parts[2], parts[3], parts[4]};
    if (stamp.Year < 1 || stamp.Year > 9999 || stamp.Month < 1 || stamp.Month > 12 || stamp.Day < 1 ||
        stamp.Day > daysInMonth(stamp.Year, stamp.Month)) {
        throw convertError(Format("%s is not a valid calendar date", quoted(text)));
    }
    if (stamp.Hour < 0 || stamp.Hour > 23 || stamp.Minute < 0 || stamp.Minute > 59) {
        throw convertError(Format("%s is not a valid time of day", quoted(text)));
    }
    return stamp;
}

void TIBUpdateDocument::Parse(const std::vector<std::string>& lines) {
    Clear();
    LineReader reader(lines);

    const std::string& version = reader.next("the format version");
    const auto dot = version.find('.');
    // Without a "." the major number is the empty text, which does not convert.
    const std::string_view major =
        dot == std::string::npos ? std::string_view() : std::string_view(version).substr(0, dot);
    const std::string_view minor =
        dot == std::string::npos ? std::string_view(version) : std::string_view(version).substr(dot + 1, 255);
    MajorVersion = reader.convert([&] { return updateListInteger(major); });
    // A later format may write its minor number differently: refuse it by its major number first.
    if (MajorVersion > 1) {
        throw Exception(Format("Unknown update version %d.", MajorVersion));
    }
    MinorVersion = reader.convert([&] { return updateListInteger(minor); });

    const std::string& date = reader.next("the list's date");
    Date = reader.convert([&] { return parseUpdateStamp(date); });
    if (reader.atEnd()) {
        return;
    }

    const std::string& topicCount = reader.next("the number of topics");
    const int count = reader.convert([&] { return updateListInteger(topicCount); });
    for (int i = 0; i < count; ++i) {
        TIBUpdateTopic topic;
        topic.Name = reader.next("a topic's product key");
        topic.Title = reader.next("a topic's title");
        const std::string& topicDate = reader.next("a topic's date");
        topic.Date = reader.convert([&] { return parseUpdateStamp(topicDate); });
        const std::string& lineCount = reader.next("a topic's number of lines");
        const int textLines = reader.convert([&] { return updateListInteger(lineCount); });
        for (int j = 0; j < textLines; ++j) {
            topic.Lines.push_back(reader.next("a line of the topic's text"));
        }
        m_topics.push_back(std::move(topic));
    }
}

const TIBUpdateTopic* TIBUpdateDocument::FindTopic(std::string_view key) const {
    for (const auto& topic : m_topics) {
        if (equalsIgnoreCase(topic.Name, key)) {
            return &topic;
        }
    }
    return nullptr;
}

}  // namespace tessel

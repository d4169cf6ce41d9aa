/*
 * Keeps a bounded record of the library's warnings. append stores bytes until kKeptBytes, then
 * cuts back to the last whole line and only counts the rest through drop. summary renders the kept
 * text with escapes and adds a line saying how many lines and bytes were left out. clear resets
 * everything for the next request.
 */
#include "source/jet/JetWarnings.h"

#include <algorithm>

namespace tessel::source::jet {

void WarningLog::append(std::string_view bytes) {
    // Once anything has been dropped, every later byte is only counted, so m_kept stays an
    // unbroken prefix of the stream.
    if (m_droppedBytes == 0) {
        const size_t room = kKeptBytes - m_kept.size();
        if (bytes.size() <= room) {
            m_kept.append(bytes);
            return;
        }
        m_kept.append(bytes.substr(0, room));
        bytes.remove_prefix(room);
        // Only whole lines are kept: the one cut at the limit is counted with the rest.
        const size_t lineEnd = m_kept.rfind('\n');
        // If the kept text holds no newline at all, keep is 0 and the whole partial line moves to
        // the dropped counts.
        const size_t keep = lineEnd == std::string::npos ? 0 : lineEnd + 1;
        drop(std::string_view(m_kept).substr(keep));
        m_kept.resize(keep);
    }
    drop(bytes);
}

void WarningLog::drop(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    m_droppedBytes += bytes.size();
    m_droppedNewlines += static_cast<uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    m_droppedEndsLine = bytes.back() == '\n';
}

void WarningLog::clear() {
    m_kept.clear();
    m_droppedBytes = 0;
    m_droppedNewlines = 0;
    m_droppedEndsLine = true;
}

std::string WarningLog::summary() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : m_kept) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n' || (byte >= 0x20 && byte < 0x7f)) {
            text += c;
        } else {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0xf];
        }
    }
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    if (m_droppedBytes > 0) {
        // A dropped tail that does not end in a newline still counts as a line: "x\ny" holds one
        // newline and gives 2 lines, while "x\n" gives 1.
        const uint64_t lines = m_droppedNewlines + (m_droppedEndsLine ? 0 : 1);
        text += (text.empty() ? "(" : "\n(") + std::to_string(lines) + (lines == 1 ? " more line, " : " more lines, ") +
                std::to_string(m_droppedBytes) + " bytes, left out)";
    }
    return text;
}

}  // namespace tessel::source::jet

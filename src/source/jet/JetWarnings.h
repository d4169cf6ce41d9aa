#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessel::source::jet {

// What libmdb wrote to the reader's standard error while one request was served: the first lines kept, the
// rest only counted, so that a file that makes the library complain without end costs no memory.
class WarningLog {
  public:
    static constexpr size_t kKeptBytes = 4096;

    // Takes bytes as they arrive; lines may be split anywhere.
    void append(std::string_view bytes);
    bool empty() const { return m_kept.empty() && m_droppedBytes == 0; }
    void clear();
    // The kept lines, one per line, with every byte outside printable ASCII escaped as \xNN (the text comes
    // from a damaged file's bytes and may reach a terminal), then how much was left out.
    std::string summary() const;

  private:
    void drop(std::string_view bytes);

    std::string m_kept;  // raw, whole lines, at most kKeptBytes
    uint64_t m_droppedBytes = 0;
    uint64_t m_droppedNewlines = 0;
    bool m_droppedEndsLine = true;
};

}  // namespace tessel::source::jet

#pragma once

// The messages between the Jet backend and its reader process: frames of a one-byte type, a four-byte
// little-endian payload length and the payload. Numbers are little-endian, texts a four-byte length and
// their bytes. The reader process is not trusted: every read is checked against the frame's end.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source/Source.h"

namespace tessel::source::jet {

enum class FrameType : uint8_t {
    // backend → reader
    Describe = 1,  // table name → Details
    Open = 2,      // table name, flag, column name → Opened
    Fetch = 3,     // reader id → Rows
    Close = 4,     // reader id; no answer
    // reader → backend
    Tables = 10,   // the catalog's tables: count, then name and type each
    Details = 11,  // a table's columns, indexes and keys
    Opened = 12,   // reader id, fields (name, ADO type), the row count the table's definition keeps
    Rows = 13,     // flag "no more rows", row count, then each row's values in field order
    Failed = 14,   // error number, message: a failure the reader reports itself
};

constexpr size_t kFrameHeaderSize = 5;

class WireWriter {
  public:
    // Starts a frame; finish() writes its length. One writer can hold several frames.
    void begin(FrameType type);
    void finish();
    void u8(uint8_t v) { m_data.push_back(static_cast<char>(v)); }
    void u32(uint32_t v);
    void i64(int64_t v);
    void f64(double v);
    void text(std::string_view v);
    void variant(const Variant& v);
    void details(const TableDetails& d);
    // Overwrites a byte or a number written before, at its offset in data().
    void patch(size_t at, uint8_t v) { m_data[at] = static_cast<char>(v); }
    void patch32(size_t at, uint32_t v);

    const std::string& data() const { return m_data; }
    size_t size() const { return m_data.size(); }
    void clear() { m_data.clear(); }

  private:
    std::string m_data;
    size_t m_frameStart = 0;
};

// Thrown when a frame ends early or holds what no reader sends.
class WireError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class WireReader {
  public:
    explicit WireReader(std::string_view payload) : m_data(payload) {}
    uint8_t u8();
    uint32_t u32();
    int64_t i64();
    double f64();
    std::string_view text();
    void variant(Variant& v);
    TableDetails details();
    bool atEnd() const { return m_pos == m_data.size(); }

  private:
    std::string_view take(size_t n);
    std::string_view m_data;
    size_t m_pos = 0;
};

// The header of a frame at the start of `bytes`: its type and payload length.
FrameType frameType(std::string_view header);
uint32_t frameLength(std::string_view header);

}  // namespace tessel::source::jet

#pragma once

// Order-independent digests of a table's rows: every row's canonical bytes hashed to 128 bits, the hashes
// added up. Equal multisets of rows give equal digests whatever order they come in, and a row that appears
// twice counts twice (a sum, not an exclusive or, which would cancel it).

#include <cstdint>
#include <string_view>

namespace tessel {

struct THash128 {
    uint64_t low = 0;
    uint64_t high = 0;

    bool operator==(const THash128&) const = default;
    auto operator<=>(const THash128&) const = default;
};

// A 128-bit hash of bytes (MurmurHash3, x64 variant, public domain algorithm).
THash128 HashBytes(std::string_view bytes);

class TRowDigest {
  public:
    void add(const THash128& rowHash);
    int64_t rows() const { return m_rows; }
    const THash128& sum() const { return m_sum; }
    bool operator==(const TRowDigest&) const = default;

  private:
    int64_t m_rows = 0;
    THash128 m_sum;
};

}  // namespace tessel

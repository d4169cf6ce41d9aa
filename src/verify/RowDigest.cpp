#include "verify/RowDigest.h"

#include <cstring>

namespace tessel {

namespace {

uint64_t rotl(uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

uint64_t mix(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

uint64_t load64(const unsigned char* p) {
    uint64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr uint64_t kC1 = 0x87c37b91114253d5ULL;
constexpr uint64_t kC2 = 0x4cf5ad432745937fULL;

}  // namespace

THash128 HashBytes(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t length = bytes.size();
    const size_t blocks = length / 16;
    uint64_t h1 = 0x9e3779b97f4a7c15ULL;
    uint64_t h2 = 0x6a09e667f3bcc909ULL;
    for (size_t i = 0; i < blocks; ++i) {
        uint64_t k1 = load64(data + i * 16);
        uint64_t k2 = load64(data + i * 16 + 8);
        k1 *= kC1;
        k1 = rotl(k1, 31);
        k1 *= kC2;
        h1 ^= k1;
        h1 = rotl(h1, 27);
        h1 += h2;
        h1 = h1 * 5 + 0x52dce729;
        k2 *= kC2;
        k2 = rotl(k2, 33);
        k2 *= kC1;
        h2 ^= k2;
        h2 = rotl(h2, 31);
        h2 += h1;
        h2 = h2 * 5 + 0x38495ab5;
    }
    const unsigned char* tail = data + blocks * 16;
    uint64_t k1 = 0;
    uint64_t k2 = 0;
    const size_t rest = length & 15;
    for (size_t i = rest; i > 8; --i) {
        k2 ^= static_cast<uint64_t>(tail[i - 1]) << ((i - 9) * 8);
    }
    if (rest > 8) {
        k2 *= kC2;
        k2 = rotl(k2, 33);
        k2 *= kC1;
        h2 ^= k2;
    }
    for (size_t i = rest < 8 ? rest : 8; i > 0; --i) {
        k1 ^= static_cast<uint64_t>(tail[i - 1]) << ((i - 1) * 8);
    }
    if (rest > 0) {
        k1 *= kC1;
        k1 = rotl(k1, 31);
        k1 *= kC2;
        h1 ^= k1;
    }
    h1 ^= length;
    h2 ^= length;
    h1 += h2;
    h2 += h1;
    h1 = mix(h1);
    h2 = mix(h2);
    h1 += h2;
    h2 += h1;
    return {h1, h2};
}

void TRowDigest::add(const THash128& rowHash) {
    ++m_rows;
    const uint64_t low = m_sum.low + rowHash.low;
    m_sum.high += rowHash.high + (low < m_sum.low ? 1 : 0);
    m_sum.low = low;
}

}  // namespace tessel

/*
 * Encodes and decodes the messages that the backend and the reader process pass over their socket.
 * A frame is a type byte and a four-byte body length; WireWriter::begin writes the length as zero
 * and finish fills it in once the body is appended, and frameType and frameLength read that header
 * back. Numbers travel as their raw native bytes, strings as a u32 length followed by the bytes,
 * and a Variant as a kind byte followed by its payload. WireReader must read fields in exactly the
 * order WireWriter wrote them, and every read goes through take, which throws WireError instead of
 * reading past the end.
 */
#include "source/jet/JetWire.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace tessel::source::jet {

// Both ends are this build on this machine; numbers travel in its byte order, which is little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

template <typename T>
void put(std::string& out, T v) {
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    out.append(bytes, sizeof v);
}

}  // namespace

// Only one frame can be open at a time: m_frameStart holds just the latest start, so finish must
// follow each begin before the next one.
void WireWriter::begin(FrameType type) {
    m_frameStart = m_data.size();
    u8(static_cast<uint8_t>(type));
    u32(0);
}

void WireWriter::finish() {
    // The body is everything appended since begin, less the header; its length goes at offset 1,
    // just after the type byte.
    const size_t size = m_data.size() - m_frameStart - kFrameHeaderSize;
    if (size > UINT32_MAX) {
        throw std::length_error("a message of " + std::to_string(size) + " bytes is too long to send");
    }
    const auto length = static_cast<uint32_t>(size);
    std::memcpy(m_data.data() + m_frameStart + 1, &length, sizeof length);
}

// Overwrites four bytes already written at the absolute offset at, leaving the size of m_data
// unchanged.
void WireWriter::patch32(size_t at, uint32_t v) {
    std::memcpy(m_data.data() + at, &v, sizeof v);
}

void WireWriter::u32(uint32_t v) {
    put(m_data, v);
}
void WireWriter::i64(int64_t v) {
    put(m_data, v);
}
void WireWriter::f64(double v) {
    put(m_data, v);
}
void WireWriter::text(std::string_view v) {
    u32(static_cast<uint32_t>(v.size()));
    m_data.append(v);
}

void WireWriter::variant(const Variant& v) {
    using Kind = Variant::Kind;
    u8(static_cast<uint8_t>(v.kind()));
    // The kind byte comes first so that WireReader::variant knows which payload follows; Null
    // carries none.
    switch (v.kind()) {
        case Kind::Null:
            return;
        case Kind::Boolean:
        // Boolean uses the same eight-byte form as Integer, and the reader turns any nonzero value
        // back into true.
        case Kind::Integer:
            i64(v.intValue());
            return;
        case Kind::Double:
            f64(v.doubleValue());
            return;
        case Kind::Decimal:
        case Kind::Text:
        case Kind::Bytes:
            text(v.stringValue());
            return;
        case Kind::DateTime: {
            const DateTime* d = nullptr;
            try {
                d = &v.dateTimeValue();
            } catch (const Exception&) {
                // No date: the number as the file holds it, for the backend to report where it is used.
            }
            // A flag byte picks the form: 0 followed by the raw double when dateTimeValue threw an
            // Exception, or 1 followed by seven u32 fields.
            if (d == nullptr) {
                u8(0);
                f64(v.toDouble());
                return;
            }
            u8(1);
            // Year through microsecond, in the order WireReader::variant reads them back.
            for (int field : {d->year, d->month, d->day, d->hour, d->minute, d->second, d->microsecond}) {
                u32(static_cast<uint32_t>(field));
            }
            return;
        }
    }
}

// Three counted lists, columns then indexes then keys, each count a u32 before its entries;
// WireReader::details reads them in the same order.
void WireWriter::details(const TableDetails& d) {
    u32(static_cast<uint32_t>(d.columns.size()));
    for (const auto& c : d.columns) {
        text(c.name);
        i64(c.type);
        i64(c.attributes);
        i64(c.definedSize);
        i64(c.precision);
        i64(c.numericScale);
        text(c.relatedColumn);
        u8(c.propertiesSupported ? 1 : 0);
        u32(static_cast<uint32_t>(c.properties.size()));
        for (const auto& p : c.properties) {
            text(p.name);
            variant(p.value);
        }
    }
    u32(static_cast<uint32_t>(d.indexes.size()));
    for (const auto& index : d.indexes) {
        text(index.name);
        // Bit 1 marks a primary key and bit 2 a unique index, so a unique primary key sends 3.
        u8(static_cast<uint8_t>((index.primaryKey ? 1 : 0) | (index.unique ? 2 : 0)));
        u32(static_cast<uint32_t>(index.columns.size()));
        for (const auto& column : index.columns) {
            text(column);
        }
    }
    u32(static_cast<uint32_t>(d.keys.size()));
    for (const auto& key : d.keys) {
        text(key.name);
        i64(key.type);
        text(key.relatedTable);
        i64(key.deleteRule);
        i64(key.updateRule);
        u32(static_cast<uint32_t>(key.columns.size()));
        for (const auto& column : key.columns) {
            text(column.name);
            text(column.relatedColumn);
        }
    }
}

std::string_view WireReader::take(size_t n) {
    // Compared against the bytes left rather than as m_pos + n, so a huge length from a damaged
    // frame cannot wrap around.
    if (n > m_data.size() - m_pos) {
        throw WireError("a message of the reader ends early");
    }
    std::string_view bytes = m_data.substr(m_pos, n);
    m_pos += n;
    return bytes;
}

uint8_t WireReader::u8() {
    return static_cast<uint8_t>(take(1)[0]);
}

namespace {
template <typename T>
T get(std::string_view bytes) {
    T v;
    std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

// Rejects a value that does not fit an int instead of truncating it.
int smallInt(int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX) {
        throw WireError("a message of the reader holds a number out of range");
    }
    return static_cast<int>(v);
}
}  // namespace

uint32_t WireReader::u32() {
    return get<uint32_t>(take(4));
}
int64_t WireReader::i64() {
    return get<int64_t>(take(8));
}
double WireReader::f64() {
    return get<double>(take(8));
}
std::string_view WireReader::text() {
    return take(u32());
}

void WireReader::variant(Variant& v) {
    using Kind = Variant::Kind;
    const uint8_t kind = u8();
    // A kind byte outside the enum matches no case and reaches the throw after the switch.
    switch (static_cast<Kind>(kind)) {
        case Kind::Null:
            v.setNull();
            return;
        case Kind::Boolean:
            v.setBool(i64() != 0);
            return;
        case Kind::Integer:
            v.setInt(i64());
            return;
        case Kind::Double:
            v.setDouble(f64());
            return;
        case Kind::Decimal:
        case Kind::Text:
        case Kind::Bytes: {
            std::string_view bytes = text();
            v.textBuffer(static_cast<Kind>(kind)).assign(bytes);
            return;
        }
        case Kind::DateTime: {
            // A flag of 0 means the writer had no date and sent the raw number, which becomes an
            // OLE date again here.
            if (u8() == 0) {
                v.setOleDate(f64());
                return;
            }
            DateTime d;
            for (int* field : {&d.year, &d.month, &d.day, &d.hour, &d.minute, &d.second, &d.microsecond}) {
                *field = static_cast<int>(u32());
            }
            v.setDateTime(d);
            return;
        }
    }
    throw WireError("a message of the reader holds a value of unknown kind " + std::to_string(kind));
}

TableDetails WireReader::details() {
    TableDetails d;
    // Counts are checked by the reads they lead to: a count larger than the frame ends it early.
    for (uint32_t n = u32(); n > 0; --n) {
        Column c;
        c.name = text();
        c.type = smallInt(i64());
        c.attributes = smallInt(i64());
        // definedSize keeps all 64 bits, while the other numbers pass through smallInt.
        c.definedSize = i64();
        c.precision = smallInt(i64());
        c.numericScale = smallInt(i64());
        c.relatedColumn = text();
        c.propertiesSupported = u8() != 0;
        for (uint32_t p = u32(); p > 0; --p) {
            Property property;
            property.name = text();
            variant(property.value);
            c.properties.push_back(std::move(property));
        }
        d.columns.push_back(std::move(c));
    }
    for (uint32_t n = u32(); n > 0; --n) {
        Index index;
        index.name = text();
        const uint8_t flags = u8();
        index.primaryKey = (flags & 1) != 0;
        index.unique = (flags & 2) != 0;
        for (uint32_t k = u32(); k > 0; --k) {
            index.columns.emplace_back(text());
        }
        d.indexes.push_back(std::move(index));
    }
    for (uint32_t n = u32(); n > 0; --n) {
        Key key;
        key.name = text();
        key.type = smallInt(i64());
        key.relatedTable = text();
        key.deleteRule = smallInt(i64());
        key.updateRule = smallInt(i64());
        for (uint32_t k = u32(); k > 0; --k) {
            KeyColumn column;
            column.name = text();
            column.relatedColumn = text();
            key.columns.push_back(std::move(column));
        }
        d.keys.push_back(std::move(key));
    }
    return d;
}

// header must hold the first five bytes of a frame: the type byte, then the length that
// frameLength reads from bytes 1 to 4.
FrameType frameType(std::string_view header) {
    return static_cast<FrameType>(static_cast<uint8_t>(header[0]));
}

uint32_t frameLength(std::string_view header) {
    return get<uint32_t>(header.substr(1, 4));
}

}  // namespace tessel::source::jet

/*
 * Cuts a text file into records and fields. next() takes the fixed-width or the delimited path by
 * the layout. The delimited path has parseDelimited cut one record out of the bytes the buffered
 * file holds; on NeedMore it drops what may be dropped, reads another block and parses the pending
 * record again from its start. Both paths fill m_slices (where each field lies) and m_views (what
 * field() returns). They also keep m_line and m_nextLine, the record's first line and the line
 * after what has been read.
 */
#include "source/text/RecordReader.h"

#include "core/Format.h"
#include "source/SourceError.h"
#include "text/TextCuts.h"

namespace tessel::source::text {

// m_file is declared before m_layout, so it is built from layout.encoding before the layout is
// moved; swapping the two members would hand it a moved-from string.
RecordReader::RecordReader(const std::filesystem::path& file, RecordLayout layout, size_t blockSize)
    : m_file(file, blockSize, layout.encoding), m_layout(std::move(layout)) {}

// m_nextLine is the line where the pending record begins, because the empty lines before it are
// counted as they are consumed.
void RecordReader::fail(const std::string& what) const {
    throw SourceError(Format("File %s, line %d: %s", m_file.path().string(), m_nextLine, what));
}

// Grows the pool on demand and keeps its strings, so their capacity is reused record after record.
// Growing may move strings; this does no harm only because views into them are made after the
// whole record is parsed.
std::string& RecordReader::scratch(int index) {
    if (static_cast<size_t>(index) >= m_scratch.size()) {
        m_scratch.resize(static_cast<size_t>(index) + 1);
    }
    return m_scratch[static_cast<size_t>(index)];
}

bool RecordReader::next() {
    return m_layout.layout == dlFixedWidth ? nextFixed() : nextDelimited();
}

bool RecordReader::nextFixed() {
    std::string_view line;
    // Empty lines are read and counted but give no record, so m_line is the line of the first
    // non-empty one.
    do {
        if (!m_file.readLine(line, kMaxRecordSize)) {
            return false;
        }
        m_line = m_nextLine++;
    } while (line.empty());

    m_slices.clear();
    m_views.clear();
    size_t pos = 0;
    // Every record gets exactly one field per width; the view is trimmed, while the slice keeps
    // the untrimmed span.
    for (int width : m_layout.widths) {
        size_t end = advanceChars(line, pos, width);
        m_views.push_back(trimBlanks(line.substr(pos, end - pos)));
        m_slices.push_back({pos, end - pos, -1, false});
        pos = end;
    }
    return true;
}

bool RecordReader::nextDelimited() {
    for (;;) {
        std::string_view data = m_file.available();
        size_t consumed = 0;
        int64_t before = 0;
        int64_t within = 0;
        // before and within start at zero on each pass, so a record parsed again is not counted
        // twice. For "\n\na,b" with more to come: before is 2, consumed is 2, and the field b
        // needs more. So m_nextLine grows by 2, and the next pass starts at "a,b".
        Parse result = parseDelimited(data, m_file.fileDone(), consumed, before, within);
        m_file.consume(consumed);
        m_nextLine += before;
        if (result == Parse::Done) {
            // Done without fields means only empty lines were left before the end of the file.
            if (m_slices.empty()) {
                return false;
            }
            m_line = m_nextLine;
            m_nextLine += within;
            m_views.clear();
            for (const auto& s : m_slices) {
                m_views.push_back(s.scratch < 0 ? data.substr(s.offset, s.length)
                                                : std::string_view(m_scratch[static_cast<size_t>(s.scratch)]));
            }
            return true;
        }
        // The pending record is parsed from its start on every pass, so the buffer must hold all
        // of it; past kMaxRecordSize unread bytes no more is read.
        if (m_file.available().size() > kMaxRecordSize) {
            fail(Format("a record is longer than %d bytes", kMaxRecordSize));
        }
        m_file.readMore();
    }
}

RecordReader::Parse RecordReader::parseDelimited(std::string_view data, bool final, size_t& consumed, int64_t& before,
                                                 int64_t& within) {
    const size_t n = data.size();
    const char separator = m_layout.separator;
    const char quote = m_layout.quote;
    size_t pos = 0;
    m_slices.clear();
    m_scratchUsed = 0;

    // Empty lines between records.
    while (pos < n && (data[pos] == '\n' || data[pos] == '\r')) {
        if (data[pos] == '\r' && pos + 1 >= n && !final) {
            break;  // may be the first half of CR LF
        }
        pos += data[pos] == '\r' && pos + 1 < n && data[pos + 1] == '\n' ? 2 : 1;
        ++before;
    }
    consumed = pos;
    if (pos >= n) {
        return final ? Parse::Done : Parse::NeedMore;
    }
    if (data[pos] == '\r') {
        return Parse::NeedMore;
    }

    for (;;) {
        if (quote != '\0' && pos < n && data[pos] == quote) {
            const size_t contentStart = ++pos;
            bool doubledQuotes = false;
            for (;;) {
                while (pos < n && data[pos] != quote && data[pos] != '\n' && data[pos] != '\r') {
                    ++pos;
                }
                if (pos >= n) {
                    if (final) {
                        m_nextLine += before;  // so that the message names the record's first line
                        before = 0;
                        fail(quote == '"'
                                 ? std::string("a field in double quotes is not closed before the end of the file")
                                 : Format("a field enclosed in %s is not closed before the end of the file",
                                          std::string(1, quote)));
                    }
                    return Parse::NeedMore;
                }
                if (data[pos] == quote) {
                    if (pos + 1 < n && data[pos + 1] == quote) {
                        doubledQuotes = true;
                        pos += 2;
                        continue;
                    }
                    // A quote that ends the data may be the first of a doubled pair, so its
                    // meaning waits for the next block.
                    if (pos + 1 >= n && !final) {
                        return Parse::NeedMore;
                    }
                    break;
                }
                // A line break inside the quotes belongs to the field.
                if (data[pos] == '\r' && pos + 1 >= n && !final) {
                    return Parse::NeedMore;
                }
                pos += data[pos] == '\r' && pos + 1 < n && data[pos + 1] == '\n' ? 2 : 1;
                ++within;
            }
            const size_t contentEnd = pos++;
            // Text between the closing quote and the separator is kept behind the quoted part.
            const size_t tailStart = pos;
            while (pos < n && data[pos] != separator && data[pos] != '\n' && data[pos] != '\r') {
                ++pos;
            }
            // A field with neither doubled quotes nor text after the closing quote points into the
            // buffer; others are copied into scratch. A field written "a""b"c becomes a"bc.
            if (!doubledQuotes && tailStart == pos) {
                m_slices.push_back({contentStart, contentEnd - contentStart, -1, true});
            } else {
                const int index = m_scratchUsed++;
                std::string& s = scratch(index);
                s.clear();
                for (size_t i = contentStart; i < contentEnd; ++i) {
                    s += data[i];
                    // Inside the content every quote is one of a doubled pair, since a lone quote
                    // would have ended the scan, so skipping one byte drops exactly the second.
                    if (data[i] == quote) {
                        ++i;  // the second quote of a doubled pair
                    }
                }
                s.append(data.substr(tailStart, pos - tailStart));
                m_slices.push_back({0, s.size(), index, true});
            }
        } else {
            const size_t start = pos;
            while (pos < n) {
                const char c = data[pos];
                if (c == separator || c == '\n' || c == '\r') {
                    break;
                }
                ++pos;
            }
            m_slices.push_back({start, pos - start, -1, false});
        }

        // At the end of the data the last field may still grow, so only the end of the file
        // completes the record, which then needs no line break.
        if (pos >= n) {
            if (!final) {
                return Parse::NeedMore;
            }
            consumed = pos;
            return Parse::Done;
        }
        // A separator always starts another field, so the line a, gives two fields, the second
        // empty.
        if (data[pos] == separator) {
            ++pos;
            continue;
        }
        if (data[pos] == '\r' && pos + 1 >= n && !final) {
            return Parse::NeedMore;
        }
        pos += data[pos] == '\r' && pos + 1 < n && data[pos + 1] == '\n' ? 2 : 1;
        ++within;
        consumed = pos;
        return Parse::Done;
    }
}

}  // namespace tessel::source::text

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/BufferedFile.h"
#include "text/TextModelUnit.h"

namespace tessel::source::text {

// How the records of a text file are cut into fields.
struct RecordLayout {
    TDataLayout layout = dlDelimited;
    char separator = ',';
    std::vector<int> widths;  // fixed width: characters per field, in order
    std::string encoding;     // the file's character set as iconv names it; empty for UTF-8
    char quote = '"';         // encloses a delimited field that holds separators or line breaks; '\0': none
};

// Reads a text file record by record, in blocks, with memory bounded by the longest record. Delimited
// records are lines, except that a field beginning with the quote (a double quote unless the layout says
// otherwise) runs to the closing quote and may hold separators, line breaks and doubled quotes. Fixed-width records are
// lines cut by the widths in characters, each field trimmed of blanks. Empty lines are skipped. Field views are valid
// until the next call to next().
class RecordReader {
  public:
    static constexpr size_t kMaxRecordSize = 64 * 1024 * 1024;

    RecordReader(const std::filesystem::path& file, RecordLayout layout,
                 size_t blockSize = BufferedFile::kDefaultBlockSize);

    // Moves to the next record; false at the end of the file. Fails with a SourceError naming the file and line
    // for a quoted field that is never closed or a record longer than kMaxRecordSize.
    bool next();

    size_t fieldCount() const { return m_views.size(); }
    std::string_view field(size_t index) const { return m_views[index]; }
    // Whether the field was written in double quotes (an empty quoted field is an empty text, not a NULL).
    bool quoted(size_t index) const { return m_slices[index].quoted; }
    // The line of the file on which the current record begins, counting from 1.
    int64_t line() const { return m_line; }
    const std::filesystem::path& path() const { return m_file.path(); }
    double fractionRead() const { return m_file.fractionRead(); }

  private:
    struct Slice {
        size_t offset;  // into the buffer, or into the scratch string when scratch >= 0
        size_t length;
        int scratch;
        bool quoted;
    };
    enum class Parse { Done, NeedMore };

    bool nextDelimited();
    bool nextFixed();
    // Parses one record from the start of data. `consumed` is what may be dropped (the empty lines before the
    // record, and the record when it is done); `before` counts those empty lines, `within` the record's lines.
    Parse parseDelimited(std::string_view data, bool final, size_t& consumed, int64_t& before, int64_t& within);
    std::string& scratch(int index);
    [[noreturn]] void fail(const std::string& what) const;

    BufferedFile m_file;
    RecordLayout m_layout;
    std::vector<Slice> m_slices;
    std::vector<std::string_view> m_views;
    std::vector<std::string> m_scratch;  // unquoted copies of fields with doubled quotes; capacity kept
    int m_scratchUsed = 0;
    int64_t m_line = 0;
    int64_t m_nextLine = 1;
};

}  // namespace tessel::source::text

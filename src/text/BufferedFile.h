#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// A text file read block by block, so that memory stays the same whatever the file's size. Readers look at
// the unread bytes in place, consume what they have used, and ask for more when a record runs past the end
// of the buffer. A file in another character set is turned into UTF-8 as it is read. A byte-order mark at the
// start of the file is skipped. Failures are EInOutError.
class TextDecoder;

class BufferedFile {
  public:
    static constexpr size_t kDefaultBlockSize = 256 * 1024;

    // encoding: an iconv name (TextDecoder::encodingOf), empty for a file read as it is.
    explicit BufferedFile(const std::filesystem::path& path, size_t blockSize = kDefaultBlockSize,
                          const std::string& encoding = {});
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // The unread bytes in the buffer; valid until the next readMore().
    std::string_view available() const { return {m_buffer.data() + m_begin, m_end - m_begin}; }
    void consume(size_t count) { m_begin += count; }
    // Appends the next block of the file behind the unread bytes, moving them to the front of the buffer and
    // growing it only when they fill it. False when the file has no more bytes.
    bool readMore();
    // True when the file has been read to its end (the buffer may still hold unread bytes).
    bool fileDone() const { return m_fileDone; }
    bool atEnd() const { return m_fileDone && m_begin == m_end; }

    // The next line without its line end (CR LF, LF or a lone CR); false at the end of the file. The view is
    // valid until the next call. A line longer than maxLength bytes fails rather than filling memory.
    bool readLine(std::string_view& line, size_t maxLength = SIZE_MAX);

    // How much of the file has been used, from 0 to 1: the bytes read less those still unread in the buffer
    // (in the file's own bytes where it is converted, so approximate there), by the size when it was opened.
    double fractionRead() const;

  private:
    // Appends up to `room` bytes of the file at `to`; 0 at its end.
    size_t readRaw(char* to, size_t room);

    std::filesystem::path m_path;
    int m_fd = -1;
    size_t m_blockSize;
    std::vector<char> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_fileDone = false;
    uint64_t m_size = 0;
    uint64_t m_rawRead = 0;
    std::unique_ptr<TextDecoder> m_decoder;
    std::string m_pendingRaw;  // bytes of an incomplete character, waiting for the next block
    std::vector<char> m_rawBlock;
    std::string m_decoded;
};

}  // namespace tessel

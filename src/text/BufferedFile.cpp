/*
 * Reads a file through a growable buffer whose unread bytes lie between m_begin and m_end.
 * readMore shifts those bytes to the front and appends one more block, either raw or passed
 * through a TextDecoder when an encoding is given; bytes of a character cut at a block's end wait
 * in m_pendingRaw. readLine returns views into the buffer, which stay valid only until the next
 * read moves or overwrites it. fractionRead reports progress from the raw byte count.
 */
#include "text/BufferedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/TextDecoder.h"
#include "text/TextModelUnit.h"

namespace tessel {

namespace {
[[noreturn]] void failIo(const char* what, const std::filesystem::path& path, int err) {
    throw EInOutError(std::string("Cannot ") + what + " file \"" + path.string() + "\": " + std::strerror(err));
}
}  // namespace

// A block size of 0 takes the default. The decoder is built before the file is opened, so an
// unknown encoding fails without a descriptor being left open, and its message is given the file's
// path.
BufferedFile::BufferedFile(const std::filesystem::path& path, size_t blockSize, const std::string& encoding)
    : m_path(path), m_blockSize(blockSize == 0 ? kDefaultBlockSize : blockSize) {
    if (!encoding.empty()) {
        try {
            m_decoder = std::make_unique<TextDecoder>(encoding);
        } catch (const EInOutError& e) {
            throw EInOutError("Cannot read file \"" + path.string() + "\": " + e.message());
        }
    }
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        failIo("open", path, errno);
    }
    struct stat status {};
    // The size is recorded only when fstat succeeds and reports more than zero; otherwise m_size
    // stays 0, which fractionRead treats as unknown.
    if (::fstat(m_fd, &status) == 0 && status.st_size > 0) {
        m_size = static_cast<uint64_t>(status.st_size);
    }
    m_buffer.resize(m_blockSize);
    // Reads repeat until at least three bytes are buffered or the file ends, so a short read
    // cannot split the byte-order mark. With a decoder, the check applies to the decoded bytes.
    while (available().size() < 3 && readMore()) {
    }
    if (available().starts_with("\xEF\xBB\xBF")) {
        consume(3);
    }
}

BufferedFile::~BufferedFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool BufferedFile::readMore() {
    if (m_fileDone) {
        return false;
    }
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    // Unread bytes that leave less than a block of room are a single long record, and the buffer
    // grows so that a full block still fits behind them.
    if (m_buffer.size() - m_end < m_blockSize) {
        // The unread bytes (one long record) fill the buffer: grow it by a block.
        m_buffer.resize(m_end + m_blockSize);
    }
    if (!m_decoder) {
        size_t n = readRaw(m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (n == 0) {
            m_fileDone = true;
            return false;
        }
        m_end += n;
        return true;
    }
    // Converted: a block of the file's bytes, behind those of a character the last block left incomplete.
    m_rawBlock.resize(m_blockSize);
    // Decoded bytes that decode() did not use stay in m_pendingRaw for the next call. A zero-byte
    // read is final and lets the decoder finish what is left.
    size_t n = readRaw(m_rawBlock.data(), m_rawBlock.size());
    const bool final = n == 0;
    m_pendingRaw.append(m_rawBlock.data(), n);
    m_decoded.clear();
    size_t used = m_decoder->decode(m_pendingRaw, m_decoded, final);
    m_pendingRaw.erase(0, used);
    if (m_buffer.size() - m_end < m_decoded.size()) {
        m_buffer.resize(m_end + m_decoded.size());
    }
    std::memcpy(m_buffer.data() + m_end, m_decoded.data(), m_decoded.size());
    m_end += m_decoded.size();
    if (final) {
        m_fileDone = true;
        // At the end, true is returned only when the final decode still produced bytes.
        return !m_decoded.empty();
    }
    return true;
}

// Interrupted reads are retried, and any other error throws. m_rawRead counts the file bytes read
// for fractionRead.
size_t BufferedFile::readRaw(char* to, size_t room) {
    for (;;) {
        ssize_t n = ::read(m_fd, to, room);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failIo("read", m_path, errno);
        }
        m_rawRead += static_cast<uint64_t>(n);
        return static_cast<size_t>(n);
    }
}

// Without a known size, progress is only 0 or 1. Otherwise the buffered bytes are subtracted from
// the raw count, which is an estimate once a decoder has changed byte counts.
double BufferedFile::fractionRead() const {
    if (m_size == 0) {
        return atEnd() ? 1.0 : 0.0;
    }
    uint64_t unread = m_end - m_begin + m_pendingRaw.size();
    uint64_t used = m_rawRead > unread ? m_rawRead - unread : 0;
    return std::min(1.0, static_cast<double>(used) / static_cast<double>(m_size));
}

// A line ends at CR, LF or CR LF and excludes its terminator. A last line without one is still
// returned, and false means nothing was left to read.
bool BufferedFile::readLine(std::string_view& line, size_t maxLength) {
    size_t searchFrom = 0;
    for (;;) {
        std::string_view data = available();
        // searchFrom skips bytes already scanned. It is relative to the unread data, so it stays
        // correct after readMore compacts the buffer.
        size_t eol = data.find_first_of("\r\n", searchFrom);
        if (eol != std::string_view::npos) {
            size_t next = eol + 1;
            if (data[eol] == '\r') {
                if (next == data.size() && !m_fileDone) {
                    // A CR at the end of the buffer may be the first half of CR LF.
                    searchFrom = eol;
                    readMore();
                    continue;
                }
                if (next < data.size() && data[next] == '\n') {
                    ++next;
                }
            }
            line = data.substr(0, eol);
            consume(next);
            return true;
        }
        searchFrom = data.size();
        // The limit applies to unterminated buffered data before more is read, so a line just over
        // maxLength may still be returned when its end is already buffered.
        if (searchFrom > maxLength) {
            throw EInOutError("A line of file \"" + m_path.string() + "\" is longer than " + std::to_string(maxLength) +
                              " bytes");
        }
        // At the end of the file, whatever remains unread is the last line.
        if (!readMore()) {
            data = available();
            if (data.empty()) {
                return false;
            }
            line = data;
            consume(data.size());
            return true;
        }
    }
}

}  // namespace tessel

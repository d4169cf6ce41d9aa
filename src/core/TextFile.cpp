/*
 * Reads and writes text files by the system's conventions and finds the program's and the user's
 * folders. readTextFile loads the file in binary, so line ends stay as stored, and drops a leading
 * byte-order mark; readLines splits the result. TextFileWriter owns the FILE through a unique_ptr
 * whose Closer closes it on destruction, while writeLines and appendLine call close themselves so
 * a failed final flush becomes an exception. Every file failure throws Exception with the path and
 * the strerror text.
 */
#include "core/TextFile.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/Exception.h"
#include "core/Strings.h"

namespace tessel {

namespace {
[[noreturn]] void failFile(const char* what, const std::filesystem::path& path, int err) {
    throw Exception(std::string("Cannot ") + what + " file \"" + path.string() + "\": " + std::strerror(err));
}
}  // namespace

std::string readTextFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The stream is not required to set errno; when it is 0, ENOENT still gives the message a
        // reason.
        failFile("open", path, errno ? errno : ENOENT);
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) {
        failFile("read", path, errno);
    }
    std::string text = std::move(buf).str();
    // A byte-order mark written by another program is not part of the text.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    return text;
}

std::vector<std::string> readLines(const std::filesystem::path& path) {
    return splitLines(readTextFile(path));
}

void writeLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    TextFileWriter out(path);
    for (const auto& line : lines) {
        out.writeLine(line);
    }
    // An explicit close makes a failed flush throw, where the destructor's close would ignore it.
    out.close();
}

void appendLine(const std::filesystem::path& path, std::string_view line) {
    TextFileWriter out(path, TextFileWriter::Mode::Append);
    out.writeLine(line);
    out.close();
}

void TextFileWriter::Closer::operator()(std::FILE* f) const {
    // The result is ignored here; close() is where a failed close is reported.
    std::fclose(f);
}

TextFileWriter::TextFileWriter(const std::filesystem::path& path, Mode mode) : m_path(path) {
    // Binary modes write the CR LF of writeLine byte for byte.
    m_file.reset(std::fopen(path.c_str(), mode == Mode::Append ? "ab" : "wb"));
    if (!m_file) {
        failFile("create", path, errno);
    }
}

TextFileWriter::~TextFileWriter() = default;

void TextFileWriter::write(std::string_view text) {
    if (!m_file) {
        throw Exception("File \"" + m_path.string() + "\" is closed");
    }
    // A short count from fwrite means the write failed.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), m_file.get()) != text.size()) {
        failFile("write", m_path, errno);
    }
}

void TextFileWriter::writeLine(std::string_view line) {
    write(line);
    write("\r\n");
}

void TextFileWriter::close() {
    if (!m_file) {
        return;
    }
    // Ownership is released first, so neither the destructor nor a second close touches the FILE
    // again, even when fclose fails.
    std::FILE* f = m_file.release();
    // fclose flushes buffered data, so its failure is reported as a failed write.
    if (std::fclose(f) != 0) {
        failFile("write", m_path, errno);
    }
}

std::filesystem::path programFile() {
    std::error_code ec;
    // Resolves the Linux /proc link to the running executable.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        throw Exception("Cannot find the program's file: " + ec.message());
    }
    return exe;
}

std::filesystem::path programFolder() {
    return programFile().parent_path();
}

std::filesystem::path userConfigFolder() {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG base directory rules say.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        return xdg;
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".config";
    }
    // Without HOME, the home folder comes from the password database entry of the effective user.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) {
        return std::filesystem::path(pw->pw_dir) / ".config";
    }
    return {};
}

}  // namespace tessel

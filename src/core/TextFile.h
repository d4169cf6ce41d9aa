#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// Files the system writes are UTF-8 without a byte-order mark with CR LF line ends; readers accept CR LF,
// LF and CR. Failures name the file and the system's reason.

std::string readTextFile(const std::filesystem::path& path);
std::vector<std::string> readLines(const std::filesystem::path& path);
// Writes each line followed by CR LF, replacing the file.
void writeLines(const std::filesystem::path& path, const std::vector<std::string>& lines);
// Appends one line followed by CR LF, creating the file when it does not exist.
void appendLine(const std::filesystem::path& path, std::string_view line);

// A text file being written line by line (CR LF after each line). Closed by its destructor; call close()
// to learn of a failed final write.
class TextFileWriter {
  public:
    enum class Mode { Replace, Append };
    explicit TextFileWriter(const std::filesystem::path& path, Mode mode = Mode::Replace);
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    void writeLine(std::string_view line);
    // Writes text as it stands (its own line breaks are kept).
    void write(std::string_view text);
    void close();
    const std::filesystem::path& path() const { return m_path; }

  private:
    struct Closer {
        void operator()(std::FILE* f) const;
    };
    std::filesystem::path m_path;
    std::unique_ptr<std::FILE, Closer> m_file;
};

// The folder of the running executable.
std::filesystem::path programFolder();
// The running executable's full path.
std::filesystem::path programFile();
// The user's configuration folder by the XDG rules ($XDG_CONFIG_HOME when absolute, else ~/.config); empty
// when no home folder is known.
std::filesystem::path userConfigFolder();

}  // namespace tessel

#include "text/IniFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "core/TextFile.h"
#include "text/TextDecoder.h"

namespace tessel {

namespace {

// The section name of a header line "[name]", or nothing when the line is no header.
std::optional<std::string_view> headerName(std::string_view line) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] != '[') {
        return std::nullopt;
    }
    size_t close = line.find(']', start + 1);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view name = line.substr(start + 1, close - start - 1);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) {
        name.remove_prefix(1);
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
        name.remove_suffix(1);
    }
    return name;
}

// Splits "key = value" into trimmed parts; nothing for a line without "=" or a comment.
std::optional<std::pair<std::string, std::string>> keyValue(std::string_view line) {
    std::string trimmed = trim(line);
    if (trimmed.empty() || trimmed.front() == ';') {
        return std::nullopt;
    }
    size_t eq = trimmed.find('=');
    if (eq == std::string::npos) {
        return std::nullopt;
    }
    return std::make_pair(trim(std::string_view(trimmed).substr(0, eq)),
                          trim(std::string_view(trimmed).substr(eq + 1)));
}

// Whether s is well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing beyond
// U+10FFFF.
bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > s.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        const auto second = static_cast<unsigned char>(s[i + 1]);
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second > 0x8F)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
    ini.m_lines = splitLines(text);
    return ini;
}

IniFile IniFile::load(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return IniFile();
    }
    return parse(readText(path));
}

std::string IniFile::readText(const std::filesystem::path& path) {
    std::string text = readTextFile(path);
    // A byte-order mark would hide the first section's header.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3);
    }
    if (isValidUtf8(text)) {
        return text;
    }
    // Windows programs write INI files in the ANSI code page: a Schema.ini beside an ANSI export holds its
    // column names ("Préis") and the euro of CurrencySymbol in Windows-1252.
    std::string decoded;
    TextDecoder(TextDecoder::encodingOf("ANSI")).decode(text, decoded, true);
    return decoded;
}

size_t IniFile::findSection(std::string_view section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        auto name = headerName(m_lines[i]);
        if (name && equalsIgnoreCase(*name, section)) {
            return i;
        }
    }
    return std::string::npos;
}

size_t IniFile::sectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < m_lines.size() && !headerName(m_lines[i])) {
        ++i;
    }
    return i;
}

bool IniFile::hasSection(std::string_view section) const {
    return findSection(section) != std::string::npos;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    size_t header = findSection(section);
    if (header == std::string::npos) {
        return std::nullopt;
    }
    size_t end = sectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        auto kv = keyValue(m_lines[i]);
        if (kv && equalsIgnoreCase(kv->first, key)) {
            std::string v = std::move(kv->second);
            if (utf8Length(v) > kMaxValueLength) {
                auto chars = utf8Chars(v);
                v.resize(static_cast<size_t>(chars[kMaxValueLength].data() - v.data()));
            }
            return v;
        }
    }
    return std::nullopt;
}

void IniFile::replaceSection(std::string_view section, const KeyValues& keys) {
    std::vector<std::string> lines;
    lines.push_back("[" + std::string(section) + "]");
    for (const auto& [k, v] : keys) {
        lines.push_back(k + "=" + v);
    }

    size_t first = std::string::npos;
    for (size_t i = 0; i < m_lines.size();) {
        auto name = headerName(m_lines[i]);
        if (!name || !equalsIgnoreCase(*name, section)) {
            ++i;
            continue;
        }
        // Every section of this name goes (readers only ever see the first); the new one takes the place of
        // the first, before the blank lines that separated it from the next section.
        size_t end = sectionEnd(i);
        if (first == std::string::npos) {
            first = i;
            while (end > i + 1 && trim(m_lines[end - 1]).empty()) {
                --end;
            }
        }
        m_lines.erase(m_lines.begin() + static_cast<ptrdiff_t>(i), m_lines.begin() + static_cast<ptrdiff_t>(end));
    }
    if (first == std::string::npos) {
        if (!m_lines.empty() && !trim(m_lines.back()).empty()) {
            m_lines.emplace_back();
        }
        first = m_lines.size();
    }
    m_lines.insert(m_lines.begin() + static_cast<ptrdiff_t>(first), lines.begin(), lines.end());
}

std::string IniFile::text() const {
    std::string out;
    for (const auto& line : m_lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

void IniFile::save(const std::filesystem::path& path) const {
    const std::string failure = Format("Unable to write to %s", path.string());
    std::error_code ec;
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    // Replacing the file by renaming would slip past its own write protection.
    if (exists && ::access(path.c_str(), W_OK) != 0) {
        throw Exception(failure);
    }
    std::filesystem::path temp = path;
    temp += Format(".%d.tmp", static_cast<int>(::getpid()));
    try {
        TextFileWriter out(temp);
        out.write(text());
        out.close();
        if (exists) {
            ::chmod(temp.c_str(), st.st_mode & 07777);
        }
        std::filesystem::rename(temp, path);
    } catch (const std::exception&) {
        std::filesystem::remove(temp, ec);
        throw Exception(failure);
    }
}

}  // namespace tessel

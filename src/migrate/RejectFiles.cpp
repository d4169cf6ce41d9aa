#include "migrate/RejectFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "firebird/ServerName.h"
#include "migrate/RowText.h"
#include "source/AdoTypes.h"
#include "source/ConnectionText.h"

namespace tessel {

namespace fs = std::filesystem;
using source::Variant;

namespace {

constexpr size_t kMaxBaseName = 80;  // bytes of a table's name kept in its file's name

// Line breaks as the text reader counts them: CR LF, LF and a lone CR are one each.
int64_t lineBreaks(std::string_view text) {
    int64_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++count;
        } else if (text[i] == '\r') {
            ++count;
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        }
    }
    return count;
}

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

template <typename T>
void appendNumber(std::string& out, T value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

void appendTwo(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

// "yyyy-mm-dd hh:nn:ss" and the microseconds where there are any: the DateTimeFormat the Schema.ini declares.
void appendDateTime(std::string& out, const source::DateTime& d) {
    appendTwo(out, d.year / 100);
    appendTwo(out, d.year % 100);
    out += '-';
    appendTwo(out, d.month);
    out += '-';
    appendTwo(out, d.day);
    out += ' ';
    appendTwo(out, d.hour);
    out += ':';
    appendTwo(out, d.minute);
    out += ':';
    appendTwo(out, d.second);
    if (d.microsecond != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, ".%06d", d.microsecond);
        out += digits;
    }
}

void appendTimeOfDay(std::string& out, const Variant& value) {
    std::string full;
    try {
        appendDateTime(full, value.dateTimeValue());
    } catch (const Exception&) {
        value.appendText(out);
        return;
    }
    out.append(full, full.find(' ') + 1);
}

void appendHex(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
}

// A value in the text the engine converts exactly to any column type.
void appendPlain(std::string& out, const Variant& value) {
    switch (value.kind()) {
        case Variant::Kind::Null:
            break;
        case Variant::Kind::Boolean:
            out += value.boolValue() ? "1" : "0";
            break;
        case Variant::Kind::Integer:
            appendNumber(out, value.intValue());
            break;
        case Variant::Kind::Double:
            // The shortest text that reads back to the same bits; an infinity or NaN as "inf" or "nan", which
            // the reader refuses, so that such a row fails again until it is fixed.
            appendNumber(out, value.doubleValue());
            break;
        case Variant::Kind::DateTime:
            try {
                appendDateTime(out, value.dateTimeValue());
            } catch (const Exception&) {
                value.appendText(out);  // a damaged date shows as it is, and fails again until it is fixed
            }
            break;
        case Variant::Kind::Bytes:
            appendHex(out, value.stringValue());
            break;
        case Variant::Kind::Decimal:
        case Variant::Kind::Text:
            out += value.stringValue();
            break;
    }
}

// A name in a line of the Schema.ini: without the control characters that would end it.
std::string commentText(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
    }
    return out;
}

// The comment lines of a table's section that a resumed run reads back.
constexpr std::string_view kTableNote = "; Rows of the table ";
constexpr std::string_view kLeftOutNote = "; The load script leaves this table out";

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

}  // namespace

fs::path RejectsFolderFor(const fs::path& scriptFile) {
    fs::path folder = scriptFile;
    folder.replace_extension();
    folder += "_rejects";
    return folder;
}

fs::path RejectsFolderWithoutScript(const TConvertInfo& info) {
    if (info.OutputType == otText) {
        if (!info.OutputFileName.empty() && info.OutputFileName != "-") {
            return RejectsFolderFor(info.OutputFileName);
        }
    } else if (!info.IBFileName.empty() && !firebird::isServerName(info.IBFileName)) {
        return RejectsFolderFor(info.IBFileName);
    }
    return "tessel_rejects";
}

void TRejectFiles::FileCloser::operator()(std::FILE* f) const {
    std::fclose(f);
}

TRejectFiles::TRejectFiles(fs::path folder, const TConvertInfo& info) : m_folder(std::move(folder)), m_info(info) {}

TRejectFiles::~TRejectFiles() {
    m_file.reset();
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
    }
}

void TRejectFiles::fail(const std::string& what, int error) const {
    throw Exception(Format("The reject files in %s: %s: %s", m_folder.string(), what, std::strerror(error)));
}

void TRejectFiles::openFolder() {
    if (m_folderFd >= 0) {
        return;
    }
    if (::mkdir(m_folder.c_str(), 0755) != 0 && errno != EEXIST) {
        fail("cannot make the folder", errno);
    }
    // A symbolic link in the folder's place is refused, not followed.
    m_folderFd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_folderFd < 0) {
        fail(errno == ELOOP || errno == ENOTDIR ? "it is a symbolic link or no folder" : "cannot open the folder",
             errno);
    }
    removeStaleFiles();
    // Whatever else the folder holds keeps its name: a new file never takes one of them.
    const int listFd = ::dup(m_folderFd);
    if (listFd < 0) {
        fail("cannot list the folder", errno);
    }
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        fail("cannot list the folder", errno);
    }
    while (const dirent* entry = ::readdir(dir)) {
        m_takenNames.insert(toLowerAscii(entry->d_name));
    }
    ::closedir(dir);
}

void TRejectFiles::removeStaleFiles() {
    if (m_cleaned) {
        return;
    }
    m_cleaned = true;
    // The files an earlier run made are those its Schema.ini describes: its section names, read loosely so that
    // a file the user broke still names them. Only plain names in this folder are taken.
    std::string text;
    {
        FdCloser schema{::openat(m_folderFd, std::string(kSchemaName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
        if (schema.fd >= 0) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(schema.fd, buffer, sizeof buffer)) > 0;) {
                text.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    auto remove = [&](const std::string& name) {
        if (::unlinkat(m_folderFd, name.c_str(), 0) != 0 && errno != ENOENT) {
            fail("cannot remove the earlier " + name, errno);
        }
    };
    // Each section: its header's name and the lines up to the next header.
    std::vector<std::pair<std::string, std::vector<std::string>>> sections;
    for (const std::string& line : splitLines(text)) {
        const std::string header = trim(line);
        if (header.size() < 3 || header.front() != '[' || header.back() != ']') {
            if (!sections.empty()) {
                sections.back().second.push_back(line);
            }
            continue;
        }
        sections.emplace_back(trim(std::string_view(header).substr(1, header.size() - 2)), std::vector<std::string>());
    }
    for (const auto& [name, lines] : sections) {
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            equalsIgnoreCase(name, kSchemaName)) {
            continue;
        }
        struct stat st {};
        // A folder of that name is no file of ours.
        if (::fstatat(m_folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) {
            continue;
        }
        const KeptTable* kept = S_ISREG(st.st_mode) ? keptTableOf(lines) : nullptr;
        if (kept == nullptr) {
            remove(name);
            continue;
        }
        Table entry;
        entry.table = kept->table;
        entry.sourceTable = kept->sourceTable;
        entry.pumpLines = kept->pumpLines;
        entry.fileName = name;
        entry.keptSection = "[" + name + "]\r\n";
        size_t end = lines.size();
        while (end > 0 && trim(lines[end - 1]).empty()) {
            --end;
        }
        for (size_t i = 0; i < end; ++i) {
            entry.keptSection += lines[i] + "\r\n";
            entry.binaryValues = entry.binaryValues || trim(lines[i]).starts_with(kLeftOutNote);
        }
        m_takenNames.insert(toLowerAscii(name));
        m_tables.push_back(std::move(entry));
    }
    remove(std::string(kLoadScriptName));
    remove(std::string(kSchemaName));
}

void TRejectFiles::keep(std::vector<KeptTable> tables) {
    m_keep = std::move(tables);
}

const TRejectFiles::KeptTable* TRejectFiles::keptTableOf(const std::vector<std::string>& section) const {
    for (const std::string& line : section) {
        const std::string text = trim(line);
        if (!text.starts_with(kTableNote)) {
            continue;
        }
        // Blanks around the name are lost to the trimming of the line: compared without them.
        const std::string name = trim(std::string_view(text).substr(kTableNote.size()));
        for (const KeptTable& kept : m_keep) {
            const bool taken =
                std::any_of(m_tables.begin(), m_tables.end(), [&](const Table& t) { return t.table == kept.table; });
            if (!taken && trim(commentText(kept.table)) == name) {
                return &kept;
            }
        }
        return nullptr;
    }
    return nullptr;
}

std::string TRejectFiles::uniqueFileName(std::string_view table) {
    // Letters, digits, "-" and "_" of ASCII only: no separator, no dot, no control byte, nothing a shell or
    // the Schema.ini's section header reads otherwise.
    std::string base;
    for (char c : table) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           (c == '-' && !base.empty());
        base += plain ? c : '_';
        if (base.size() == kMaxBaseName) {
            break;
        }
    }
    if (base.empty()) {
        base = "table";
    }
    std::string name = base + ".csv";
    for (int n = 2; m_takenNames.count(toLowerAscii(name)) != 0; ++n) {
        name = base + "_" + std::to_string(n) + ".csv";
    }
    m_takenNames.insert(toLowerAscii(name));
    return name;
}

std::unique_ptr<std::FILE, TRejectFiles::FileCloser> TRejectFiles::createFile(const std::string& name, bool append) {
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_EXCL);
    const int fd = ::openat(m_folderFd, name.c_str(), flags, 0644);
    if (fd < 0) {
        fail("cannot create " + name, errno);
    }
    std::FILE* file = ::fdopen(fd, append ? "ab" : "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        fail("cannot create " + name, error);
    }
    return std::unique_ptr<std::FILE, FileCloser>(file);
}

void TRejectFiles::writeText(std::FILE* file, std::string_view text, const std::string& fileName) {
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        fail("cannot write " + fileName, errno);
    }
}

void TRejectFiles::closeCurrent() {
    if (!m_file) {
        return;
    }
    const std::string& name = m_tables[m_current].fileName;
    std::FILE* file = m_file.release();
    if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) {
        const int error = errno;
        std::fclose(file);
        fail("cannot write " + name, error);
    }
    if (std::fclose(file) != 0) {
        fail("cannot write " + name, errno);
    }
    m_current = SIZE_MAX;
}

TRejectFiles::Table& TRejectFiles::tableFor(const std::string& table, const std::string& sourceTable,
                                            const std::vector<std::string>& pumpLines,
                                            const std::vector<source::Field>& fields) {
    auto known = m_tableIndex.find(table);
    if (known != m_tableIndex.end() && known->second == m_current) {
        return m_tables[m_current];
    }
    openFolder();
    closeCurrent();
    if (known != m_tableIndex.end()) {
        // The table came again after another one: its file goes on where it ended.
        m_file = createFile(m_tables[known->second].fileName, true);
        m_current = known->second;
        return m_tables[m_current];
    }
    Table entry;
    entry.table = table;
    entry.sourceTable = sourceTable;
    entry.pumpLines = pumpLines;
    entry.fileName = uniqueFileName(sourceTable);
    std::unordered_set<std::string> names;
    for (const source::Field& field : fields) {
        // The name of the pump statement's parameter: the load finds the value under it. A control character
        // (which no target name holds) would end its line in the Schema.ini: it is shown as "?" instead.
        Column column{commentText(m_info.KnownColumnParamName(sourceTable, field.name)), ColumnType::Text};
        switch (field.type) {
            case source::adBoolean:
                column.type = ColumnType::Bit;
                break;
            case source::adSingle:
            case source::adDouble:
                column.type = ColumnType::Double;
                break;
            case source::adDate:
            case source::adDBDate:
            case source::adDBTimeStamp:
                column.type = ColumnType::DateTime;
                break;
            case source::adDBTime:
                column.type = ColumnType::Time;
                break;
            case source::adBinary:
            case source::adVarBinary:
            case source::adLongVarBinary:
                column.type = ColumnType::Binary;
                break;
            default:
                column.type = source::isLongAdoType(field.type) ? ColumnType::Memo : ColumnType::Text;
                break;
        }
        names.insert(toLowerAscii(column.name));
        entry.columns.push_back(std::move(column));
    }
    entry.reasonName = std::string(kReasonColumn);
    for (int n = 2; names.count(toLowerAscii(entry.reasonName)) != 0; ++n) {
        entry.reasonName = std::string(kReasonColumn) + "_" + std::to_string(n);
    }
    m_file = createFile(entry.fileName, false);
    m_current = m_tables.size();
    m_tableIndex.emplace(table, m_current);
    m_tables.push_back(std::move(entry));
    Table& created = m_tables.back();

    m_record.clear();
    for (const Column& column : created.columns) {
        appendQuoted(m_record, column.name);
        m_record += ',';
    }
    appendQuoted(m_record, created.reasonName);
    m_record += "\r\n";
    writeText(m_file.get(), m_record, created.fileName);
    created.lines = 1;
    // Described at once: a run killed before its end still leaves files that are known as its own.
    writeSchema();
    return m_tables[m_current];
}

void TRejectFiles::appendValue(Column& column, const Variant& value, Table& table) {
    if (value.isNull()) {
        return;  // an empty field without quotes: the reader's NULL
    }
    if (value.kind() == Variant::Kind::Bytes) {
        // Whatever the column's type: loaded as it stands, the digits would be taken for the value.
        column.hex = true;
        table.binaryValues = true;
    }
    switch (column.type) {
        case ColumnType::Bit:
            if (value.kind() == Variant::Kind::Boolean || value.kind() == Variant::Kind::Integer) {
                m_record += value.toBool() ? "True" : "False";
                return;
            }
            break;
        case ColumnType::Double:
        case ColumnType::DateTime:
            if (value.kind() != Variant::Kind::Text) {
                appendPlain(m_record, value);
                return;
            }
            break;
        case ColumnType::Time:
            if (value.kind() == Variant::Kind::DateTime) {
                // The time of day alone, as the engine reads a text into a TIME column.
                appendTimeOfDay(m_record, value);
                return;
            }
            break;
        case ColumnType::Binary:
            break;
        case ColumnType::Text:
        case ColumnType::Memo:
            break;
    }
    // Everything else in quotes: an empty text stays an empty text, and separators and line breaks stay in it.
    const size_t start = m_record.size();
    m_record += '"';
    appendPlain(m_record, value);
    std::string_view written = std::string_view(m_record).substr(start + 1);
    if (written.find('"') != std::string_view::npos) {
        std::string copy(written);
        m_record.resize(start);
        appendQuoted(m_record, copy);
        return;
    }
    m_record += '"';
}

std::string TRejectFiles::reject(const std::string& table, const std::string& sourceTable,
                                 const std::vector<std::string>& pumpLines, const std::vector<source::Field>& fields,
                                 const std::vector<Variant>& values, std::string_view reason) {
    Table& entry = tableFor(table, sourceTable, pumpLines, fields);
    m_record.clear();
    for (size_t i = 0; i < entry.columns.size(); ++i) {
        if (i < values.size()) {
            appendValue(entry.columns[i], values[i], entry);
        }
        m_record += ',';
    }
    appendQuoted(m_record, reason);
    m_record += "\r\n";
    writeText(m_file.get(), m_record, entry.fileName);
    const int64_t line = entry.lines + 1;
    entry.lines += lineBreaks(m_record);
    ++m_rows;
    return Format("%s, line %d", (m_folder / entry.fileName).string(), line);
}

std::string TRejectFiles::reject(const std::string& table, const std::string& sourceTable,
                                 const std::vector<std::string>& pumpLines, const source::RowSet& rows,
                                 std::string_view reason) {
    // The SQL file's rows come one at a time from the row set: its fields hold the values.
    m_fields.resize(rows.fieldCount());
    m_values.resize(rows.fieldCount());
    for (size_t i = 0; i < rows.fieldCount(); ++i) {
        const source::Field& field = rows.field(i);
        m_fields[i].name = field.name;
        m_fields[i].type = field.type;
        m_values[i] = field.value;
    }
    return reject(table, sourceTable, pumpLines, m_fields, m_values, reason);
}

void TRejectFiles::removeEarlierFiles() {
    struct stat st {};
    if (m_folderFd >= 0 || m_rows > 0 || ::lstat(m_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return;
    }
    openFolder();
    ::close(m_folderFd);
    m_folderFd = -1;
    ::rmdir(m_folder.c_str());  // only an empty folder: anything of the user's keeps it
}

void TRejectFiles::finish() {
    if (m_rows == 0) {
        // Nothing failed: a folder an earlier run left loses its files, and goes when nothing else is in it;
        // only the files of the tables a resumed run keeps stay.
        struct stat st {};
        if (m_folderFd < 0 && (::lstat(m_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
            return;
        }
        openFolder();
        if (!m_tables.empty()) {
            writeSchema();
            writeLoadScript();
            return;
        }
        ::close(m_folderFd);
        m_folderFd = -1;
        ::rmdir(m_folder.c_str());  // only an empty folder, never a link: anything of the user's keeps it
        return;
    }
    closeCurrent();
    writeSchema();
    writeLoadScript();
}

std::vector<const TRejectFiles::Table*> TRejectFiles::tablesInScriptOrder() const {
    // Tables loaded side by side meet their first failed row in any order: the files list them as a run of one
    // table after another meets them.
    const auto& scripts = m_info.Scripts();
    auto position = [&](const Table& table) {
        for (size_t i = 0; i < scripts.size(); ++i) {
            if (scripts[i].tag.compare(0, kPumpTag.size(), kPumpTag) == 0 &&
                PumpTableName(scripts[i].tag) == table.table) {
                return i;
            }
        }
        return scripts.size();
    };
    std::vector<std::pair<size_t, const Table*>> ordered;
    for (const Table& table : m_tables) {
        ordered.emplace_back(position(table), &table);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const Table*> tables;
    for (const auto& entry : ordered) {
        tables.push_back(entry.second);
    }
    return tables;
}

void TRejectFiles::writeSchema() {
    std::string text;
    text += "; Rows the migration could not load, each with the reason in its last column. Fix them in any\r\n";
    text += "; editor, then load them into the same target: tessel-cli run " + std::string(kLoadScriptName) + "\r\n";
    text += "; (the last column is bound to no target column). An empty field is a NULL, \"\" an empty text.\r\n";
    for (const Table* entry : tablesInScriptOrder()) {
        const Table& table = *entry;
        if (!table.keptSection.empty()) {
            text += "\r\n" + table.keptSection;
            continue;
        }
        text += "\r\n[" + table.fileName + "]\r\n";
        text += std::string(kTableNote) + commentText(table.table) + "\r\n";
        std::string binary;
        for (const Column& column : table.columns) {
            if (column.type == ColumnType::Binary || column.hex) {
                binary += (binary.empty() ? "" : ", ") + commentText(column.name);
            }
        }
        if (!binary.empty()) {
            text +=
                "; Binary values are written as hexadecimal digits (the text reader has no binary type): " + binary +
                "\r\n";
            if (table.binaryValues) {
                text += std::string(kLeftOutNote) + ": hexadecimal digits would be loaded as they are.\r\n";
            }
        }
        text += "Format=CSVDelimited\r\nColNameHeader=True\r\nCharacterSet=65001\r\n";
        text += "DateTimeFormat=yyyy-mm-dd hh:nn:ss\r\n";
        int number = 0;
        auto column = [&](std::string_view name, std::string_view type) {
            text += "Col" + std::to_string(++number) + "=";
            appendQuoted(text, name);
            text += " ";
            text += type;
            text += "\r\n";
        };
        for (const Column& c : table.columns) {
            switch (c.type) {
                case ColumnType::Bit:
                    column(c.name, "Bit");
                    break;
                case ColumnType::Double:
                    column(c.name, "Double");
                    break;
                case ColumnType::DateTime:
                    column(c.name, "DateTime");
                    break;
                case ColumnType::Memo:
                    column(c.name, "Memo");
                    break;
                case ColumnType::Text:
                case ColumnType::Time:
                case ColumnType::Binary:
                    column(c.name, "Text");
                    break;
            }
        }
        // Text, not Memo: the load requires a parameter for every long column, and the reason has none.
        column(table.reasonName, "Text");
    }
    const std::string name(kSchemaName);
    if (::unlinkat(m_folderFd, name.c_str(), 0) != 0 && errno != ENOENT) {
        fail("cannot replace " + name, errno);
    }
    auto schema = createFile(name, false);
    writeText(schema.get(), text, name);
    std::FILE* file = schema.release();
    if (std::fflush(file) != 0) {
        const int error = errno;
        std::fclose(file);
        fail("cannot write " + name, error);
    }
    if (std::fclose(file) != 0) {
        fail("cannot write " + name, errno);
    }
}

void TRejectFiles::writeLoadScript() {
    // The same target and the run's own pump statements, the folder as the source: nothing is created, the
    // fixed rows are inserted. The target's password stays in the credential store, as for any script file.
    TConvertInfo load{TNameMapOptions{}};
    load.CharSet = m_info.CharSet;
    // A local target named relative to the folder the run started in is named whole: the load may start
    // elsewhere.
    load.IBFileName = m_info.IBFileName.empty() || firebird::isServerName(m_info.IBFileName)
                          ? m_info.IBFileName
                          : fs::absolute(m_info.IBFileName).lexically_normal().string();
    load.IBUserName = m_info.IBUserName;
    load.UseDialect3 = m_info.UseDialect3;
    load.MapMethods = m_info.MapMethods;
    load.ExtendedMapping = m_info.ExtendedMapping;
    load.DefaultValues = m_info.DefaultValues;
    load.InterruptOnErrors = m_info.InterruptOnErrors;
    load.OutputType = m_info.OutputType;
    if (load.OutputType == otText) {
        // Beside the folder: a file in it would be a file of the load's source.
        load.OutputFileName = fs::absolute(m_folder).lexically_normal().string() + "_fixed.sql";
    }
    load.UseExisting = true;
    load.SkipMetadata = true;
    load.SkipTriggers = true;
    load.SourceConnectionString =
        "Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; *.csv)};DBQ=" +
        source::ConnectionText::quoteValue(fs::absolute(m_folder).lexically_normal().string()) + ";Extensions List=csv";
    for (const Table* entry : tablesInScriptOrder()) {
        const Table& table = *entry;
        if (!table.binaryValues) {
            load.AddScript(kPumpTag + table.fileName + ")", table.pumpLines);
        }
    }
    if (::unlinkat(m_folderFd, std::string(kLoadScriptName).c_str(), 0) != 0 && errno != ENOENT) {
        fail("cannot replace " + std::string(kLoadScriptName), errno);
    }
    load.SaveScriptFile((m_folder / kLoadScriptName).string());
}

}  // namespace tessel

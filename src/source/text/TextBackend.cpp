/*
 * Opens a folder of text files as a catalog or as a connection. TextFolder takes the folder and
 * the extensions from the connection text once. It lists the folder afresh on each call, to pick
 * the table files and to find Schema.ini. TextConnection reads Schema.ini and describes the named
 * table again for each statement, then hands the table to a row set. TextCatalog loads Schema.ini
 * once and checks every table's section when opened; it describes a table only when its details
 * are asked for.
 */
#include "source/text/TextBackend.h"

#include <algorithm>
#include <filesystem>

#include "core/Format.h"
#include "core/Strings.h"
#include "source/SimpleStatement.h"
#include "source/text/TextRowSet.h"
#include "source/text/TextTable.h"

namespace tessel::source::text {

namespace {

namespace fs = std::filesystem;

// The folder a connection text names, and which of its files are tables.
class TextFolder {
  public:
    // DBQ wins over DefaultDir; a path whose type cannot be checked is reported as not existing.
    explicit TextFolder(const ConnectionText& connection) {
        std::string folder = connection.value("DBQ");
        if (folder.empty()) {
            folder = connection.value("DefaultDir");
        }
        if (folder.empty()) {
            throw SourceError("The connection to a folder of text files names no folder (DBQ= or DefaultDir=)");
        }
        m_folder = folder;
        std::error_code ec;
        if (!fs::is_directory(m_folder, ec)) {
            throw SourceError(Format("The folder %s of the text files does not exist", folder));
        }
        // A blank list falls back to the default. Each entry is trimmed, lowercased, stripped of
        // one leading * and given a leading dot: "*.CSV, txt" gives .csv and .txt. An entry of *,
        // *.* or .*, or an empty one, makes every file a table.
        std::string list = connection.value("Extensions List");
        if (trim(list).empty()) {
            list = ".txt,.csv,.tab,.asc";
        }
        for (const auto& part : split(list, ',')) {
            std::string ext = toLowerAscii(trim(part));
            if (ext.starts_with("*")) {
                ext.erase(0, 1);
            }
            if (ext == ".*" || ext.empty()) {
                m_anyExtension = true;
                continue;
            }
            m_extensions.push_back(ext.starts_with(".") ? ext : "." + ext);
        }
    }

    const fs::path& path() const { return m_folder; }

    // The names of the folder's files, sorted, so that the catalog's order stays the same.
    std::vector<std::string> fileNames() const {
        std::vector<std::string> names;
        std::error_code ec;
        // An error opening the folder leaves the loop empty and is reported after it; a file whose
        // type cannot be read is skipped.
        for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
            std::error_code typeError;
            if (entry.is_regular_file(typeError)) {
                names.push_back(entry.path().filename().string());
            }
        }
        if (ec) {
            throw SourceError(Format("Cannot list the folder %s: %s", m_folder.string(), ec.message()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The names of the table files.
    std::vector<std::string> tableNames() const {
        std::vector<std::string> names = fileNames();
        std::erase_if(names, [&](const std::string& name) { return !isTableName(name); });
        return names;
    }

    // The folder's Schema.ini, read strictly; its name matched without regard to letter case, as on the
    // systems the file comes from. A folder without one reads as one without sections.
    SchemaIniFile schema() const {
        // The exact name is tried first. Failing that, the last file in sorted order that matches
        // without regard to case is used; with no match, the exact path is passed on.
        fs::path file = m_folder / "Schema.ini";
        std::error_code ec;
        if (!fs::exists(file, ec)) {
            for (const auto& name : fileNames()) {
                if (equalsIgnoreCase(name, "Schema.ini")) {
                    file = m_folder / name;
                }
            }
        }
        // Errors of other kinds become SourceError with the same message, so callers meet one kind
        // of error.
        try {
            return SchemaIniFile::load(file);
        } catch (const SourceError&) {
            throw;
        } catch (const Exception& e) {
            throw SourceError(e.message());
        }
    }

    // The extensions that make a file a table, for messages.
    std::string extensionsText() const { return m_anyExtension ? std::string("any") : join(m_extensions, ", "); }

    // The file of a table named exactly, or else without regard to letter case.
    fs::path tableFile(std::string_view table) const {
        // An exact match wins, so Orders.csv and orders.csv are each found by their own name. Only
        // table files are searched, so a file with an unlisted extension is never found.
        const auto names = tableNames();
        auto it = std::find(names.begin(), names.end(), table);
        if (it == names.end()) {
            it = std::find_if(names.begin(), names.end(),
                              [&](const std::string& n) { return equalsIgnoreCase(n, table); });
        }
        if (it == names.end()) {
            throw SourceError(Format("There is no table %s in the folder %s", std::string(table), m_folder.string()),
                              kErrItemNotFound);
        }
        return m_folder / *it;
    }

  private:
    // Schema.ini is never a table, even when any extension is allowed. The extension runs from the
    // last dot and is lowercased: data.tar.CSV gives .csv.
    bool isTableName(const std::string& name) const {
        if (equalsIgnoreCase(name, "Schema.ini")) {
            return false;
        }
        if (m_anyExtension) {
            return true;
        }
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos) {
            return false;
        }
        const std::string ext = toLowerAscii(name.substr(dot));
        return std::find(m_extensions.begin(), m_extensions.end(), ext) != m_extensions.end();
    }

    fs::path m_folder;
    std::vector<std::string> m_extensions;
    bool m_anyExtension = false;
};

class TextConnection : public Connection {
  public:
    explicit TextConnection(TextFolder folder) : m_folder(std::move(folder)) {}

    std::unique_ptr<RowSet> execute(const std::string& statement) override {
        const SimpleStatement query =
            requireSimpleStatement(statement, BareNames::UpToPunctuation, "a folder of text files");
        // The table's file and Schema.ini are read again for every statement, so each statement
        // sees the folder as it is then.
        TextTable table = describeTextTable(m_folder.tableFile(query.table), m_folder.schema());
        if (query.kind == SimpleStatement::Kind::SelectAll) {
            // With noRows the row set has the table's fields and does not read the file.
            return std::make_unique<TextRowSet>(std::move(table), !query.noRows);
        }
        // Any other kind is answered as MAX of a column, matched without regard to case, the first
        // match winning.
        auto column = std::find_if(table.columns.begin(), table.columns.end(),
                                   [&](const TextColumn& c) { return equalsIgnoreCase(c.name, query.column); });
        if (column == table.columns.end()) {
            throw SourceError(Format("Table %s has no column %s", query.table, query.column), kErrItemNotFound);
        }
        const size_t index = static_cast<size_t>(column - table.columns.begin());
        return maxRowSet(std::move(table), index, !query.noRows);
    }

    std::unique_ptr<RowSet> tables() override {
        std::vector<std::pair<std::string, std::string>> rows;
        for (auto& name : m_folder.tableNames()) {
            rows.emplace_back(std::move(name), "TABLE");
        }
        return makeTablesRowSet(std::move(rows));
    }

    const TextFolder& folder() const { return m_folder; }

  private:
    TextFolder m_folder;
};

class TextCatalog : public Catalog {
  public:
    // m_connection is declared before m_schema, so the folder it holds exists when m_schema is
    // loaded through it; swapping the members would break that.
    explicit TextCatalog(TextFolder folder) : m_connection(std::move(folder)), m_schema(this->folder().schema()) {
        const std::vector<std::string> files = this->folder().fileNames();
        std::vector<std::string> tables = this->folder().tableNames();
        std::vector<std::string_view> tableViews(tables.begin(), tables.end());
        // Sections are matched to names without regard to case. A table's section is checked now
        // and can fail the opening. A section for a file that is not a table is passed over. A
        // section for no file becomes a note, offering the closest table name when there is one.
        for (const SchemaSection& section : m_schema.sections()) {
            const bool isFile = std::any_of(files.begin(), files.end(),
                                            [&](const std::string& f) { return equalsIgnoreCase(f, section.name); });
            const bool isTable = std::any_of(tables.begin(), tables.end(),
                                             [&](const std::string& t) { return equalsIgnoreCase(t, section.name); });
            if (isTable) {
                checkSection(section);
            } else if (!isFile) {
                const std::string_view closest = closestWord(section.name, tableViews);
                addNote(m_schema.where(section.line, section.name) +
                        ": it describes no file in the folder, and nothing reads it" +
                        (closest.empty() ? std::string() : Format("; did you mean [%s]?", std::string(closest))));
            }
        }
        for (auto& name : tables) {
            addTable(std::move(name), "TABLE");
        }
    }

    Connection& connection() override { return m_connection; }
    std::string emptyMessage() const override {
        return Format("The folder %s holds no text files to read as tables (extensions: %s)", folder().path().string(),
                      folder().extensionsText());
    }

  protected:
    // Uses the Schema.ini loaded at opening, so details agree with the sections checked then;
    // notes from describing the table join the catalog's notes.
    TableDetails loadDetails(const Table& table) override {
        TableDetails details;
        TextTable described = describeTextTable(folder().tableFile(table.name()), m_schema);
        for (const auto& column : described.columns) {
            details.columns.push_back(catalogColumn(column));
        }
        for (auto& note : described.notes) {
            addNote(std::move(note));
        }
        return details;
    }

  private:
    const TextFolder& folder() const { return m_connection.folder(); }

    // A mistake in any table's section fails the opening, before any table is read.
    void checkSection(const SchemaSection& section) const {
        try {
            (void)readTextFileSchema(m_schema, section, textTypeNames());
        } catch (const Exception& e) {
            throw SourceError(e.message());
        }
    }

    TextConnection m_connection;
    SchemaIniFile m_schema;
};

}  // namespace

// Building the TextFolder first makes a missing or unnamed folder fail before anything else is
// made.
std::unique_ptr<Catalog> openTextCatalog(const ConnectionText& connection) {
    return std::make_unique<TextCatalog>(TextFolder(connection));
}

std::unique_ptr<Connection> openTextConnection(const ConnectionText& connection) {
    return std::make_unique<TextConnection>(TextFolder(connection));
}

}  // namespace tessel::source::text

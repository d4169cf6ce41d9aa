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

    // The table files' names, sorted, so that the catalog's order stays the same.
    std::vector<std::string> tableNames() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_folder, ec)) {
            std::error_code typeError;
            std::string name = entry.path().filename().string();
            if (entry.is_regular_file(typeError) && isTableName(name)) {
                names.push_back(std::move(name));
            }
        }
        if (ec) {
            throw SourceError(Format("Cannot list the folder %s: %s", m_folder.string(), ec.message()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The file of a table named exactly, or else without regard to letter case.
    fs::path tableFile(std::string_view table) const {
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
        TextTable table = describeTextTable(m_folder.tableFile(query.table));
        if (query.kind == SimpleStatement::Kind::SelectAll) {
            return std::make_unique<TextRowSet>(std::move(table), !query.noRows);
        }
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
    explicit TextCatalog(TextFolder folder) : m_connection(std::move(folder)) {
        for (auto& name : m_connection.folder().tableNames()) {
            addTable(std::move(name), "TABLE");
        }
    }

    Connection& connection() override { return m_connection; }

  protected:
    TableDetails loadDetails(const Table& table) override {
        TableDetails details;
        for (const auto& column : describeTextTable(m_connection.folder().tableFile(table.name())).columns) {
            details.columns.push_back(catalogColumn(column));
        }
        return details;
    }

  private:
    TextConnection m_connection;
};

}  // namespace

std::unique_ptr<Catalog> openTextCatalog(const ConnectionText& connection) {
    return std::make_unique<TextCatalog>(TextFolder(connection));
}

std::unique_ptr<Connection> openTextConnection(const ConnectionText& connection) {
    return std::make_unique<TextConnection>(TextFolder(connection));
}

}  // namespace tessel::source::text

#pragma once

// The rows a run could not load, kept where a user can fix them in any editor and load them again with this
// program: a folder of comma-separated files, one per table, described exactly by the folder's Schema.ini,
// and a script file ("load.tessel.sql") that loads the folder as a source of text files into the same target.
//
// Each file's columns carry the names of the target's pump parameters, so that the load's statements (those
// of the run itself) find every value under its own name; the last column holds the reason a row failed and
// is bound to nothing. The folder is made at the first rejected row, and the Schema.ini rewritten as each
// table's file begins, so that even a run killed on its way leaves files known as its own. A stale folder of
// an earlier run loses only the files that run made (those its Schema.ini describes, the Schema.ini and the
// load script): a user's own files stay, and the folder goes only when it is empty then. A resumed run keeps
// the files of the tables the run it resumes loaded completely (those tables are not loaded again, so their
// failed rows would be lost): they stay as they are, in the Schema.ini and in the load script. Nothing is
// written through a symbolic link.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "convert/ConvertInfoUnit.h"
#include "source/Source.h"

namespace tessel {

// Where the rejected rows of a run of `scriptFile` go: beside it, its extension replaced by "_rejects".
std::filesystem::path RejectsFolderFor(const std::filesystem::path& scriptFile);
// The same for a run without a script file (the wizard before saving, a script read from standard input):
// beside the SQL file of a text output, else beside a local target database, else "tessel_rejects" in the
// current folder.
std::filesystem::path RejectsFolderWithoutScript(const TConvertInfo& info);

class TRejectFiles {
  public:
    static constexpr std::string_view kSchemaName = "Schema.ini";
    static constexpr std::string_view kLoadScriptName = "load.tessel.sql";
    static constexpr std::string_view kReasonColumn = "TESSEL_REASON";

    // A table a resumed run keeps from the run it resumes.
    struct KeptTable {
        std::string table;        // as the pump names it
        std::string sourceTable;  // as the name map knows it
        std::vector<std::string> pumpLines;
    };

    // Nothing is written or removed before the first row or finish().
    TRejectFiles(std::filesystem::path folder, const TConvertInfo& info);
    ~TRejectFiles();
    TRejectFiles(const TRejectFiles&) = delete;
    TRejectFiles& operator=(const TRejectFiles&) = delete;

    // Appends a failed row of a pump table (`table` as the pump names it, `sourceTable` as the name map knows
    // it, `pumpLines` its pump statement) with the reason it failed. Returns where it went: "FILE, line N",
    // N being the record's first line. Fails with an Exception when the file cannot be written.
    std::string reject(const std::string& table, const std::string& sourceTable,
                       const std::vector<std::string>& pumpLines, const std::vector<source::Field>& fields,
                       const std::vector<source::Variant>& values, std::string_view reason);
    // The same for the current row of a row set.
    std::string reject(const std::string& table, const std::string& sourceTable,
                       const std::vector<std::string>& pumpLines, const source::RowSet& rows, std::string_view reason);

    // Before the first row: the files of these tables, where the earlier run's Schema.ini describes them, are
    // no stale files but part of this run's.
    void keep(std::vector<KeptTable> tables);

    // Removes the files an earlier run left (and the folder when nothing else is in it) before this run writes
    // anything: a fresh run into a database, so that a resume after it is killed keeps none of them as its own.
    void removeEarlierFiles();

    // Closes the files and writes the Schema.ini and the load script; a run without rejected rows (and without
    // kept files) removes the stale files of an earlier one instead. Fails with an Exception naming what could not be
    // written.
    void finish();

    const std::filesystem::path& folder() const { return m_folder; }
    // The rows written so far.
    int64_t rowCount() const { return m_rows; }

  private:
    enum class ColumnType { Text, Memo, Bit, Double, DateTime, Time, Binary };
    struct Column {
        std::string name;
        ColumnType type;
        bool hex = false;  // a binary value was written into it as hexadecimal digits
    };
    struct Table {
        std::string table;
        std::string sourceTable;
        std::string fileName;
        std::vector<std::string> pumpLines;
        std::vector<Column> columns;
        std::string reasonName;
        int64_t lines = 0;          // lines written, the header's included
        bool binaryValues = false;  // a row holds a binary value (written as hex)
        std::string keptSection;    // a kept file's section of the earlier Schema.ini, as it stands
    };
    struct FileCloser {
        void operator()(std::FILE* f) const;
    };

    Table& tableFor(const std::string& table, const std::string& sourceTable, const std::vector<std::string>& pumpLines,
                    const std::vector<source::Field>& fields);
    void openFolder();
    void removeStaleFiles();
    const KeptTable* keptTableOf(const std::vector<std::string>& section) const;
    std::string uniqueFileName(std::string_view table);
    std::unique_ptr<std::FILE, FileCloser> createFile(const std::string& name, bool append);
    void writeText(std::FILE* file, std::string_view text, const std::string& fileName);
    void closeCurrent();
    void appendValue(Column& column, const source::Variant& value, Table& table);
    std::vector<const Table*> tablesInScriptOrder() const;
    void writeSchema();
    void writeLoadScript();
    [[noreturn]] void fail(const std::string& what, int error) const;

    std::filesystem::path m_folder;
    const TConvertInfo& m_info;
    int m_folderFd = -1;
    bool m_cleaned = false;
    std::vector<KeptTable> m_keep;
    std::vector<Table> m_tables;
    std::unordered_map<std::string, size_t> m_tableIndex;  // pump table -> entry of m_tables
    std::unordered_set<std::string> m_takenNames;          // lower case: names in the folder and given out
    size_t m_current = SIZE_MAX;                           // the table whose file is open
    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::string m_record;                 // the record being written; its capacity kept from row to row
    std::vector<source::Field> m_fields;  // a row set's current row, copied for reject()
    std::vector<source::Variant> m_values;
    int64_t m_rows = 0;
};

}  // namespace tessel

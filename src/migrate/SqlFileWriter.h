#pragma once

// Text output: one SQL file that isql can run, with the script head, every statement (with its own
// terminator where its body holds ";") and each table's rows as literal INSERT statements.

#include <memory>
#include <string>
#include <vector>

#include "core/TextFile.h"
#include "migrate/RowText.h"
#include "migrate/Run.h"
#include "migrate/TableRun.h"
#include "source/Source.h"

namespace tessel {

class TSqlFileWriter {
  public:
    // Creates the file (replacing one of that name) and writes "scripthead.sql" of the program's folder at
    // its top when that file exists.
    TSqlFileWriter(TRun& run, const std::string& fileName);

    void writeStatement(const std::vector<std::string>& lines);
    // The rows of a table as INSERT statements made from the pump statement's lines, then a commit.
    void writeRows(const std::vector<std::string>& lines, source::RowSet& rows, TTableRun& table,
                   const TDefaultRules& rules);
    void close();

  private:
    void writeScriptHead();

    TRun& m_run;
    TextFileWriter m_file;
};

}  // namespace tessel

#pragma once

// The rows of one INSERT sent several at a time as an EXECUTE BLOCK of as many INSERTs: one round trip per
// block instead of one per row, for a server across a network. The block's inputs are declared with the types
// the engine describes for the single statement's parameters, so each value is converted and checked as it
// would be there. A block that fails is undone whole by the engine.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "firebird/Query.h"

namespace tessel::firebird {

class BlockInsert {
  public:
    // Room left under the engine's 64 KB limits of a statement's text and of its input message.
    static constexpr size_t kMaxTextBytes = 60000;
    static constexpr size_t kMaxMessageBytes = 60000;

    // single: the one-row statement, prepared. At most `rowsWanted` rows go in a block, fewer where the limits
    // above say so; none where a parameter's type cannot be declared.
    BlockInsert(Query& single, size_t rowsWanted);
    BlockInsert(const BlockInsert&) = delete;
    BlockInsert& operator=(const BlockInsert&) = delete;

    // Rows a block holds; 0 when the statement cannot go in blocks.
    size_t capacity() const { return m_capacity; }
    size_t pending() const { return m_pending; }
    // Takes the single statement's parameter values as the next row of the block; the caller executes the
    // block before more than capacity() rows are pending.
    void addRow();
    // Executes the pending rows as one block and forgets them, also when it fails. A block statement that the
    // engine refuses to prepare sets the capacity to 0.
    void execute();

  private:
    std::string declaredType(const Query::InputType& type);
    std::string rowText(size_t row, bool body) const;
    Query& blockFor(size_t rows);

    Query& m_single;
    size_t m_capacity = 0;
    size_t m_pending = 0;
    std::vector<std::string> m_types;                   // the declared type of each parameter of the single statement
    std::vector<Param> m_values;                        // capacity() rows of the single statement's parameters
    std::map<size_t, std::unique_ptr<Query>> m_blocks;  // by their number of rows
    std::map<int, std::pair<std::string, int>> m_charSets;  // id: name and bytes per character
};

}  // namespace tessel::firebird

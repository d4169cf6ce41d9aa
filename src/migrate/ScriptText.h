#pragma once

// Helpers for writing statements and pump rows as SQL text.

#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// Whether a statement holds a ";" of its own (outside string literals, quoted names and comments, and not
// just one at its very end), as a trigger body does: isql would take it for the end of the statement.
bool HasStatementTerminator(const std::vector<std::string>& lines);

// A pump statement cut at its parameters once per table, so that each row only fills in the values.
class InsertTemplate {
  public:
    // keys[i] is ":" + the target name of column i; each takes the first free place where it stands as a
    // whole name. A column whose key is not found gets no place.
    InsertTemplate(std::string_view text, const std::vector<std::string>& keys);

    struct Slot {
        size_t textEnd;  // the text before this slot runs from the previous slot's end to here
        size_t column;
        size_t resumeAt;
    };
    const std::vector<Slot>& slots() const { return m_slots; }
    // The parameter's name in the text: the key without its colon.
    std::string_view name(const Slot& slot) const {
        return std::string_view(m_text).substr(slot.textEnd + 1, slot.resumeAt - slot.textEnd - 1);
    }
    const std::string& text() const { return m_text; }

  private:
    std::string m_text;
    std::vector<Slot> m_slots;  // in order of position
};

}  // namespace tessel

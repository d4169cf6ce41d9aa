#include "migrate/RowText.h"

#include "core/Strings.h"
#include "source/AdoTypes.h"

namespace tessel {

const std::string kPumpTag = "PUMP: (";

std::string PumpSourceName(const std::string& tag) {
    std::string name = tag.size() > 7 ? tag.substr(7, 1024) : std::string();
    if (!name.empty()) {
        name.pop_back();
    }
    return name;
}

std::string PumpTableName(const std::string& tag) {
    std::string name = PumpSourceName(tag);
    if (name.find(' ') != std::string::npos) {
        name = "[" + name + "]";
    }
    return name;
}

std::string SourceNameOfPumpTable(const std::string& pumpTableName) {
    const bool bracketed = pumpTableName.find(' ') != std::string::npos && pumpTableName.size() >= 2 &&
                           pumpTableName.front() == '[' && pumpTableName.back() == ']';
    return bracketed ? pumpTableName.substr(1, pumpTableName.size() - 2) : pumpTableName;
}

bool TDefaultRules::find(const std::string& table, const std::string& column, std::string& value) const {
    if (m_rules.empty()) {
        return false;
    }
    const std::string keys[] = {table + "." + column, "*." + column, table + ".*", column};
    for (const auto& key : keys) {
        for (const auto& line : m_rules) {
            size_t eq = line.find('=');
            if (eq != std::string::npos && equalsIgnoreCase(std::string_view(line).substr(0, eq), key)) {
                value = line.substr(eq + 1);
                return true;
            }
        }
    }
    return false;
}

std::optional<std::string> NullRuleValue(const std::string* rule, bool boolean) {
    if (rule == nullptr) {
        return std::nullopt;  // a NULL Boolean is unknown, not false
    }
    if (boolean) {
        return std::string(rule->empty() || rule->front() == 'F' || rule->front() == 'f' ? "0" : "1");
    }
    return *rule;
}

namespace {

// Field i's name, ADO type and value come from fieldAt(i).
template <class FieldAt>
std::string describeFields(size_t count, FieldAt fieldAt) {
    std::string text = "Values: ";
    for (size_t i = 0; i < count; ++i) {
        const auto [name, type, value] = fieldAt(i);
        text += name;
        if (source::isLongAdoType(type)) {
            text += " [Blob]; ";
        } else if (value.isNull()) {
            text += " [Null]; ";
        } else {
            text += " [";
            value.appendText(text);
            text += "]; ";
        }
    }
    return text;
}

struct FieldView {
    const std::string& name;
    int type;
    const source::Variant& value;
};

}  // namespace

std::string DescribeRow(const source::RowSet* rowSet) {
    if (rowSet == nullptr) {
        return "No Recordset Assigned";
    }
    return describeFields(rowSet->fieldCount(), [&](size_t i) {
        const source::Field& field = rowSet->field(i);
        return FieldView{field.name, field.type, field.value};
    });
}

std::string DescribeRow(const std::vector<source::Field>& fields, const std::vector<source::Variant>& values) {
    return describeFields(fields.size(), [&](size_t i) {
        return FieldView{fields[i].name, fields[i].type, values.at(i)};
    });
}

std::string FieldNameList(const source::RowSet& rowSet) {
    std::string text;
    for (size_t i = 0; i < rowSet.fieldCount(); ++i) {
        if (i > 0) {
            text += ",";
        }
        text += rowSet.field(i).name;
    }
    return text;
}

void AppendLines(std::string& out, const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
}

}  // namespace tessel

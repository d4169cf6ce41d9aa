#include "migrate/RunOutcome.h"

#include <array>

#include "migrate/RowText.h"

namespace tessel {

std::string_view RunStageName(TRunStage stage) {
    static constexpr std::array<std::string_view, 13> kNames = {
        "creating database", "connecting",       "UDFs",     "domains", "tables",  "data", "indexes", "checks",
        "generators",        "generator values", "triggers", "keys",    "finished"};
    return kNames.at(static_cast<size_t>(stage));
}

std::string_view RunStageTagWord(TRunStage stage) {
    switch (stage) {
        case TRunStage::Udfs:
            return "UDF";
        case TRunStage::Domains:
            return "DOMAIN";
        case TRunStage::Tables:
            return "TABLE";
        case TRunStage::Data:
            return kPumpTag;
        case TRunStage::Indexes:
            return "INDEX";
        case TRunStage::Checks:
            return "CHECK";
        case TRunStage::Generators:
            return "GENERATOR";
        case TRunStage::GeneratorValues:
            return "GEN_INIT";
        case TRunStage::Triggers:
            return "TRIGGER";
        case TRunStage::Keys:
            return "KEY";
        default:
            return {};
    }
}

namespace {

constexpr std::string_view kBatchCommitWords = " records committed for ";

}  // namespace

std::string BatchCommitText(int thousands, const std::string& table) {
    return std::to_string(thousands) + "K" + std::string(kBatchCommitWords) + table + ".";
}

bool IsBatchCommitText(std::string_view text) {
    return text.find(kBatchCommitWords) != std::string_view::npos;
}

std::vector<std::string> TMigrationOutcome::reportLines() const {
    std::vector<std::string> lines;
    lines.reserve(3 * errors.size());
    for (const auto& e : errors) {
        lines.emplace_back("------");
        lines.push_back(e.text);
        lines.emplace_back(" ");
    }
    if (errorCount > static_cast<int64_t>(errors.size())) {
        lines.push_back("------");
        lines.push_back("... and " + std::to_string(errorCount - static_cast<int64_t>(errors.size())) +
                        " more errors, not kept in memory");
        lines.emplace_back(" ");
    }
    return lines;
}

}  // namespace tessel

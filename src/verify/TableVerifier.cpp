#include "verify/TableVerifier.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>

#include "convert/ConvertInfoUnit.h"
#include "core/Exception.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "firebird/Query.h"

namespace tessel {

namespace {

// The rows one partition holds in memory at most on average: 40 bytes each, about 10 MB.
constexpr int64_t kRowsPerPartition = 1 << 18;
constexpr int64_t kMaxPartitions = 256;
// Rows between two looks at a stop request.
constexpr uint32_t kStopCheckRows = 4096;
// How much of a value the report shows.
constexpr size_t kShownBytes = 200;
constexpr size_t kShownBinaryBytes = 32;

enum Side : uint64_t { kSource = 0, kTarget = 1 };

// Written to the partition files as it stands: four 64-bit words and the side, no padding.
struct Record {
    THash128 key;
    THash128 row;
    uint64_t side;
};
static_assert(sizeof(Record) == 5 * sizeof(uint64_t));

// A temporary file that goes when it is closed.
class TempFile {
  public:
    TempFile() : m_file(std::tmpfile()) {
        if (m_file == nullptr) {
            throw Exception("Cannot create a temporary file for the row comparison");
        }
    }
    ~TempFile() { std::fclose(m_file); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void write(const Record& r) {
        if (std::fwrite(&r, sizeof r, 1, m_file) != 1) {
            throw Exception("Cannot write the temporary file of the row comparison (is the disk full?)");
        }
    }
    std::vector<Record> readAll() {
        std::vector<Record> records;
        if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_END) != 0) {
            throw Exception("Cannot read the temporary file of the row comparison");
        }
        records.resize(static_cast<size_t>(std::ftell(m_file)) / sizeof(Record));
        std::rewind(m_file);
        if (!records.empty() && std::fread(records.data(), sizeof(Record), records.size(), m_file) != records.size()) {
            throw Exception("Cannot read the temporary file of the row comparison");
        }
        return records;
    }

  private:
    std::FILE* m_file;
};

// The sum of the row hashes of one key on one side, with their number.
struct KeySide {
    int64_t rows = 0;
    TRowDigest digest;
    bool operator==(const KeySide&) const = default;
};

}  // namespace

struct TTableVerifier::Wanted {
    THash128 key;
    int64_t sourceRows = 0;
    int64_t targetRows = 0;
    int difference = -1;  // its entry in the result, once a row of it was read
};

TTableVerifier::TTableVerifier(const TTablePlan& plan, source::Connection& source, firebird::Database& database,
                               firebird::Transaction& transaction, size_t maxDifferences, std::stop_token stop)
    : m_plan(plan),
      m_source(source),
      m_database(database),
      m_transaction(transaction),
      m_maxDifferences(maxDifferences),
      m_stop(std::move(stop)) {}

std::unique_ptr<source::RowSet> TTableVerifier::openSource() {
    auto rows = m_source.execute("SELECT * FROM " + BracketName(m_plan.sourceTable()));
    m_plan.checkSameFields(*rows);
    return rows;
}

template <typename OnRow>
void TTableVerifier::readSource(std::unique_ptr<source::RowSet> rows, OnRow&& onRow) {
    uint32_t n = 0;
    for (; !rows->eof(); rows->moveNext()) {
        if (++n % kStopCheckRows == 0) {
            checkpoint(m_sourceRead, kStopCheckRows, true);
        }
        m_plan.encodeSource(*rows, m_sourceRow);
        if (!onRow()) {
            break;
        }
    }
    checkpoint(m_sourceRead, n % kStopCheckRows, false);
}

template <typename OnRow>
void TTableVerifier::readTarget(OnRow&& onRow) {
    firebird::Query query(m_database, m_transaction);
    query.setSql(m_plan.targetSelect());
    query.execute();
    uint32_t n = 0;
    while (query.fetch()) {
        if (++n % kStopCheckRows == 0) {
            checkpoint(m_targetRead, kStopCheckRows, true);
        }
        m_plan.encodeTarget(query, m_targetRow);
        if (!onRow()) {
            break;
        }
    }
    query.close();
    checkpoint(m_targetRead, n % kStopCheckRows, false);
}

void TTableVerifier::checkpoint(std::atomic<int64_t>& read, uint32_t rows, bool canStop) {
    if (canStop && (m_stop.stop_requested() || m_otherSideFailed.load(std::memory_order_relaxed))) {
        throw EVerifyStopped();
    }
    read.fetch_add(rows, std::memory_order_relaxed);
    if (m_progress && m_reporting && rows > 0) {
        m_progress(m_sourceRead.load(std::memory_order_relaxed), m_targetRead.load(std::memory_order_relaxed));
    }
}

template <typename ReadSource, typename ReadTarget>
void TTableVerifier::readBothSides(ReadSource&& readSourceSide, ReadTarget&& readTargetSide) {
    // The source on a thread of its own, the target on this one: the two are read at the same time. A side
    // that fails stops the other at its next checkpoint, and its own failure is the one that escapes.
    m_sourceRead = 0;
    m_targetRead = 0;
    m_otherSideFailed = false;
    std::exception_ptr sourceFailure;
    std::thread source([&] {
        try {
            readSourceSide();
        } catch (...) {
            sourceFailure = std::current_exception();
            m_otherSideFailed = true;
        }
    });
    std::exception_ptr targetFailure;
    try {
        readTargetSide();
    } catch (...) {
        targetFailure = std::current_exception();
        m_otherSideFailed = true;
    }
    source.join();
    m_otherSideFailed = false;
    // A side's own failure before the stop it caused on the other side.
    auto isStop = [](const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const EVerifyStopped&) {
            return true;
        } catch (...) {
            return false;
        }
    };
    for (const std::exception_ptr& failure : {sourceFailure, targetFailure}) {
        if (failure && !isStop(failure)) {
            std::rethrow_exception(failure);
        }
    }
    for (const std::exception_ptr& failure : {sourceFailure, targetFailure}) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

void TTableVerifier::run(std::unique_ptr<source::RowSet> firstRows, TTableVerification& result) {
    TRowDigest source;
    TRowDigest target;
    m_reporting = true;  // the pass that reads every row of both sides: the later ones only when they differ
    readBothSides(
        [&] {
            readSource(std::move(firstRows), [&] {
                source.add(HashBytes(m_sourceRow.bytes));
                return true;
            });
        },
        [&] {
            readTarget([&] {
                target.add(HashBytes(m_targetRow.bytes));
                return true;
            });
        });
    m_reporting = false;
    result.sourceRows = source.rows();
    result.targetRows = target.rows();
    result.digestEqual = source == target;
    if (result.digestEqual) {
        return;
    }
    std::vector<Wanted> wanted = findDifferingKeys(source.rows() + target.rows(), result);
    collectRows(wanted, result);
}

std::vector<TTableVerifier::Wanted> TTableVerifier::findDifferingKeys(int64_t totalRows, TTableVerification& result) {
    const int64_t count = std::clamp<int64_t>(totalRows / kRowsPerPartition + 1, 1, kMaxPartitions);
    // A set of partition files per side, so that the two sides are written at the same time.
    std::vector<std::unique_ptr<TempFile>> partitions[2];
    for (auto& side : partitions) {
        for (int64_t i = 0; i < count; ++i) {
            side.push_back(std::make_unique<TempFile>());
        }
    }
    auto write = [&](Side side) {
        TRowBytes& row = side == kSource ? m_sourceRow : m_targetRow;
        const THash128 key = m_plan.keyHash(row);
        partitions[side][key.low % static_cast<uint64_t>(count)]->write({key, HashBytes(row.bytes), side});
        return true;
    };
    auto sourceRows = openSource();
    readBothSides([&] { readSource(std::move(sourceRows), [&] { return write(kSource); }); },
                  [&] { readTarget([&] { return write(kTarget); }); });

    std::vector<Wanted> wanted;
    result.differingKeys = 0;
    for (size_t p = 0; p < static_cast<size_t>(count); ++p) {
        std::vector<Record> records = partitions[kSource][p]->readAll();
        partitions[kSource][p].reset();
        std::vector<Record> targetRecords = partitions[kTarget][p]->readAll();
        partitions[kTarget][p].reset();
        records.insert(records.end(), targetRecords.begin(), targetRecords.end());
        std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
        for (size_t i = 0; i < records.size();) {
            KeySide sides[2];
            size_t end = i;
            for (; end < records.size() && records[end].key == records[i].key; ++end) {
                sides[records[end].side].rows++;
                sides[records[end].side].digest.add(records[end].row);
            }
            if (!(sides[kSource] == sides[kTarget])) {
                ++result.differingKeys;
                if (wanted.size() < m_maxDifferences) {
                    wanted.push_back({records[i].key, sides[kSource].rows, sides[kTarget].rows});
                }
            }
            i = end;
        }
    }
    std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.key < b.key; });
    return wanted;
}

void TTableVerifier::collectRows(std::vector<Wanted>& wanted, TTableVerification& result) {
    // Source rows first, in the source's order, then the keys only the target has, in the target's order.
    auto capture = [&](bool fromSource, size_t& left) {
        TRowBytes& row = fromSource ? m_sourceRow : m_targetRow;
        const THash128 key = m_plan.keyHash(row);
        auto it = std::lower_bound(wanted.begin(), wanted.end(), key,
                                   [](const Wanted& w, const THash128& k) { return w.key < k; });
        if (it == wanted.end() || !(it->key == key)) {
            return true;
        }
        if (it->difference < 0) {
            it->difference = static_cast<int>(result.differences.size());
            TRowDifference d;
            d.sourceRows = it->sourceRows;
            d.targetRows = it->targetRows;
            std::string key;
            const auto& keyColumns = m_plan.keyColumns();
            for (size_t k = 0; k < keyColumns.size(); ++k) {
                const auto value = TTablePlan::columnValue(row, keyColumns[k]);
                key += (k == 0 ? "" : ", ") + m_plan.columns()[keyColumns[k]].targetName + "=" +
                       (value ? displayValue(keyColumns[k], value) : "NULL");
            }
            d.key = keyColumns.empty() ? "row" : key;
            result.differences.push_back(std::move(d));
        }
        TRowDifference& d = result.differences[static_cast<size_t>(it->difference)];
        auto& values = fromSource ? d.source : d.target;
        if (values) {
            return true;  // the first row of a repeated key stands for all of them
        }
        values.emplace();
        for (size_t c = 0; c < m_plan.columns().size(); ++c) {
            const auto value = TTablePlan::columnValue(row, c);
            values->push_back(value ? std::optional<std::string>(displayValue(c, value)) : std::nullopt);
        }
        return --left > 0;
    };
    size_t left = 0;
    for (const auto& w : wanted) {
        left += w.sourceRows > 0 ? 1 : 0;
    }
    if (left > 0) {
        readSource(openSource(), [&] { return capture(true, left); });
    }
    left = 0;
    for (const auto& w : wanted) {
        left += w.targetRows > 0 ? 1 : 0;
    }
    if (left > 0) {
        readTarget([&] { return capture(false, left); });
    }
}

std::string TTableVerifier::displayValue(size_t column, const std::optional<std::string>& value) const {
    const std::string& v = *value;
    const TValueForm form = m_plan.columns()[column].canon.form();
    if (form == TValueForm::Bytes || form == TValueForm::FixedBytes) {
        static const char* hex = "0123456789abcdef";
        std::string text = "0x";
        for (size_t i = 0; i < v.size() && i < kShownBinaryBytes; ++i) {
            text += hex[static_cast<unsigned char>(v[i]) >> 4];
            text += hex[static_cast<unsigned char>(v[i]) & 15];
        }
        return v.size() > kShownBinaryBytes ? text + Format("... (%d bytes)", static_cast<int64_t>(v.size())) : text;
    }
    if (v.size() <= kShownBytes) {
        return v;
    }
    return utf8LeftBytes(v, kShownBytes) + Format("... (%d bytes)", static_cast<int64_t>(v.size()));
}

}  // namespace tessel

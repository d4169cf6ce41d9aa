#pragma once

// What the generation steps share: the open catalog and the walk over the tables they take.

#include <type_traits>

#include "convert/ConvertInfoUnit.h"
#include "core/Exception.h"

namespace tessel {

inline source::Catalog& OpenedCatalog(const TConvertInfo& info) {
    source::Catalog* catalog = info.Catalog();
    if (catalog == nullptr) {
        throw Exception("No source catalog is open");
    }
    return *catalog;
}

// Calls fn(table) for every catalog table, in the catalog's order, whose type is exactly "TABLE", that the
// settings include and that this generation has not left out. A fn that returns bool ends the walk by
// returning false.
template <typename Fn>
void ForEachSelectedTable(TConvertInfo& info, Fn&& fn) {
    source::Catalog& catalog = OpenedCatalog(info);
    for (size_t i = 0; i < catalog.tableCount(); ++i) {
        const source::Table& table = catalog.table(i);
        if (table.type() != "TABLE" || !info.IsTableIncluded(table.name()) || info.IsTableFailed(table.name())) {
            continue;
        }
        if constexpr (std::is_same_v<std::invoke_result_t<Fn&, const source::Table&>, bool>) {
            if (!fn(table)) {
                return;
            }
        } else {
            fn(table);
        }
    }
}

}  // namespace tessel

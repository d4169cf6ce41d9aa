/*
 * Holds one Firebird transaction handle on a database, which lists the transaction from
 * construction to destruction. start() opens the handle with a fixed read-write, read-committed,
 * no-wait parameter block; commit() and rollback() require an active handle, and active() reads
 * that handle, which the client library clears after a successful commit or rollback.
 */
#include "firebird/Transaction.h"

#include <ibase.h>

#include <algorithm>

#include "firebird/Database.h"
#include "firebird/FbError.h"

namespace tessel::firebird {

// The database keeps this list so that it can reach its transactions; the destructor removes the
// entry.
Transaction::Transaction(Database& database) : m_database(&database) {
    m_database->m_transactions.push_back(this);
}

Transaction::~Transaction() {
    if (active()) {
        // A destructor must not throw, so the rollback's status is not checked.
        ISC_STATUS_ARRAY status;
        isc_rollback_transaction(status, &m_handle);
        m_handle = 0;
    }
    // The database pointer is null once the database is gone, as start() also checks; then there
    // is no list to leave.
    if (m_database != nullptr) {
        auto& list = m_database->m_transactions;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void Transaction::start() {
    if (active()) {
        throw FbError("The transaction is already active");
    }
    if (m_database == nullptr) {
        throw FbError("Starting a transaction: its database is gone");
    }
    m_database->requireConnected("Starting a transaction");
    // No waiting on locks: a migration is the only writer, so a conflict is an error to report, not to sit out.
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_nowait};
    ISC_STATUS_ARRAY status;
    // The count of 1 means one database, whose handle goes with the parameter block.
    isc_start_transaction(status, &m_handle, 1, m_database->handle(), static_cast<unsigned short>(sizeof tpb), tpb);
    detail::check(status, "Starting a transaction");
}

void Transaction::commit() {
    if (!active()) {
        throw FbError("Committing: no transaction is active");
    }
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &m_handle);
    detail::check(status, "");
}

void Transaction::rollback() {
    if (!active()) {
        throw FbError("Rolling back: no transaction is active");
    }
    ISC_STATUS_ARRAY status;
    isc_rollback_transaction(status, &m_handle);
    detail::check(status, "");
}

}  // namespace tessel::firebird

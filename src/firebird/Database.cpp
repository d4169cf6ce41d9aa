#include "firebird/Database.h"

#include <ibase.h>

#include <type_traits>

#include "core/Format.h"
#include "core/Strings.h"
#include "firebird/FbError.h"
#include "firebird/Transaction.h"

namespace tessel::firebird {

static_assert(std::is_same_v<FB_API_HANDLE, unsigned int>, "handles are kept as unsigned int");

Database::~Database() {
    // Destroyed while connected means a path that did not finish (an exception unwinding, a stop): what it left
    // open is rolled back, never committed, and the attachment dropped. Errors cannot leave a destructor.
    if (m_handle != 0) {
        for (Transaction* t : m_transactions) {
            if (t->active()) {
                ISC_STATUS_ARRAY status;
                isc_rollback_transaction(status, &t->m_handle);
                t->m_handle = 0;
            }
        }
        ISC_STATUS_ARRAY status;
        isc_detach_database(status, &m_handle);
        m_handle = 0;
    }
    for (Transaction* t : m_transactions) {
        t->m_database = nullptr;
    }
}

void Database::requireConnected(const char* action) const {
    if (!connected()) {
        throw FbError(Format("%s: the database %s is not connected", action, m_name));
    }
}

void Database::createDatabase() {
    if (connected()) {
        throw FbError(Format("Creating the database %s: a database is already connected", m_name));
    }
    // The name goes in as a string literal so that a quote in a path cannot end it early.
    std::string sql = "CREATE DATABASE " + SqlLiteral(m_name) + " ";
    for (const auto& line : m_params) {
        sql += line;
        sql += "\r\n";
    }
    ISC_STATUS_ARRAY status;
    isc_tr_handle noTransaction = 0;
    isc_dsql_execute_immediate(status, &m_handle, &noTransaction, 0, sql.c_str(),
                               static_cast<unsigned short>(m_dialect), nullptr);
    if (status[0] == 1 && status[1] != 0) {
        m_handle = 0;
        detail::check(status, "Creating the database " + m_name);
    }
}

std::string Database::connectionBlock() const {
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    auto add = [&](char item, const std::string& value, const std::string& key) {
        if (value.size() > 255) {
            throw FbError(Format("The connection parameter %s is longer than 255 bytes", key));
        }
        dpb += item;
        dpb += static_cast<char>(value.size());
        dpb += value;
    };
    for (const auto& line : m_params) {
        auto eq = line.find('=');
        std::string key = toLowerAscii(trim(line.substr(0, eq)));
        std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        if (key.empty()) {
            continue;
        }
        if (key == "user_name") {
            add(isc_dpb_user_name, value, key);
        } else if (key == "password") {
            add(isc_dpb_password, value, key);
        } else if (key == "lc_ctype") {
            add(isc_dpb_lc_ctype, value, key);
        } else if (key == "sql_role_name") {
            add(isc_dpb_sql_role_name, value, key);
        } else if (key == "forced_writes") {
            const std::string mode = toLowerAscii(trim(value));
            if (mode != "on" && mode != "off") {
                throw FbError(Format("The connection parameter forced_writes is \"%s\", not on or off", value));
            }
            add(isc_dpb_force_write, std::string(1, mode == "on" ? '\1' : '\0'), key);
        } else {
            throw FbError(Format("Unknown connection parameter \"%s\"", key));
        }
    }
    return dpb;
}

void Database::connect() {
    if (connected()) {
        return;
    }
    std::string dpb = connectionBlock();
    ISC_STATUS_ARRAY status;
    isc_attach_database(status, 0, m_name.c_str(), &m_handle, static_cast<short>(dpb.size()), dpb.data());
    if (status[0] == 1 && status[1] != 0) {
        m_handle = 0;
        detail::check(status, "Connecting to " + m_name);
    }
    int actual = 0;
    try {
        actual = databaseDialect();
        if (actual < m_dialect) {
            if (onDialectDowngradeWarning) {
                onDialectDowngradeWarning();
            }
            m_dialect = actual;
        }
    } catch (...) {
        isc_detach_database(status, &m_handle);
        m_handle = 0;
        throw;
    }
}

void Database::disconnect() {
    if (!connected()) {
        return;
    }
    for (Transaction* t : m_transactions) {
        if (t->active()) {
            t->commit();
        }
    }
    ISC_STATUS_ARRAY status;
    isc_detach_database(status, &m_handle);
    if (status[0] == 1 && status[1] != 0) {
        m_handle = 0;
        detail::check(status, "Disconnecting from " + m_name);
    }
}

void Database::dropDatabase() {
    requireConnected("Dropping the database");
    for (Transaction* t : m_transactions) {
        if (t->active()) {
            t->rollback();
        }
    }
    ISC_STATUS_ARRAY status;
    isc_drop_database(status, &m_handle);
    detail::check(status, "Dropping the database " + m_name);
    m_handle = 0;
}

int64_t Database::infoNumber(char item, const char* action, int64_t absent) {
    requireConnected(action);
    const char items[] = {item, isc_info_end};
    char buffer[64];
    ISC_STATUS_ARRAY status;
    isc_database_info(status, &m_handle, sizeof items, items, sizeof buffer, buffer);
    detail::check(status, action);
    for (const char* p = buffer; p + 3 <= buffer + sizeof buffer && *p != isc_info_end;) {
        const char answered = *p++;
        const auto length = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        if (length < 0 || p + length > buffer + sizeof buffer) {
            break;
        }
        if (answered == item) {
            return isc_vax_integer(p, length);
        }
        p += length;
    }
    return absent;
}

int Database::databaseDialect() {
    // Databases older than dialects answer nothing: they behave as dialect 1.
    return static_cast<int>(infoNumber(isc_info_db_sql_dialect, "Reading the database's dialect", 1));
}

bool Database::forcedWrites() {
    return infoNumber(isc_info_forced_writes, "Reading the database's write mode", 1) != 0;
}

}  // namespace tessel::firebird

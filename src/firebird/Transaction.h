#pragma once

namespace tessel::firebird {

class Database;

// A read-write, read-committed transaction on one database. A transaction destroyed while active is
// rolled back, and so is one whose database is destroyed first; Database::disconnect() commits the ones still
// active.
class Transaction {
  public:
    explicit Transaction(Database& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start();
    void commit();
    void rollback();
    bool active() const { return m_handle != 0; }

    Database& database() const { return *m_database; }
    unsigned int* handle() { return &m_handle; }

  private:
    friend class Database;
    Database* m_database;
    unsigned int m_handle = 0;
};

}  // namespace tessel::firebird

// The Jet backend against the real Jet 3 file northwind.mdb (values checked against mdb-export).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "source/Source.h"
#include "support/TempFolder.h"

using namespace tessel::source;
using tessel::testing::TempFolder;

namespace {

const std::string kNorthwind = TESSEL_FIXTURE_DIR "/northwind.mdb";

std::string jetText(const std::string& file) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file;
}

// Ten-thousandths of a decimal text ("12.75" → 127500), to sum money exactly.
int64_t tenThousandths(const std::string& decimal) {
    size_t point = decimal.find('.');
    std::string fraction = point == std::string::npos ? "" : decimal.substr(point + 1);
    fraction.resize(4, '0');
    return std::stoll(decimal.substr(0, point)) * 10000 + std::stoll(fraction);
}

class Northwind : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kNorthwind)) {
            GTEST_SKIP() << "the fixture " << kNorthwind << " is absent";
        }
    }
    const Table& table(const Catalog& catalog, const std::string& name) {
        for (size_t i = 0; i < catalog.tableCount(); ++i) {
            if (catalog.table(i).name() == name) {
                return catalog.table(i);
            }
        }
        throw std::runtime_error("no table " + name);
    }
};

TEST_F(Northwind, ListsNineUserTablesInAStableOrder) {
    auto catalog = openCatalog(jetText(kNorthwind));
    std::vector<std::string> user;
    for (size_t i = 0; i < catalog->tableCount(); ++i) {
        const Table& t = catalog->table(i);
        if (t.type() == "TABLE") {
            user.push_back(t.name());
        } else {
            EXPECT_EQ(t.type(), "SYSTEM TABLE") << t.name();
        }
    }
    EXPECT_EQ(user, (std::vector<std::string>{"Categories", "Customers", "Employees", "Order Details", "Orders",
                                              "Products", "Shippers", "Suppliers", "Umsätze"}));

    auto rows = catalog->connection().tables();
    size_t i = 0;
    for (; !rows->eof(); rows->moveNext(), ++i) {
        ASSERT_LT(i, catalog->tableCount());
        EXPECT_EQ(rows->field("TABLE_NAME").value.toText(), catalog->table(i).name());
        EXPECT_EQ(rows->field("TABLE_TYPE").value.toText(), catalog->table(i).type());
    }
    EXPECT_EQ(i, catalog->tableCount());
}

TEST_F(Northwind, DescribesColumnsAsTheJetProviderDoes) {
    auto catalog = openCatalog(jetText(kNorthwind));
    struct Expected {
        const char* table;
        const char* column;
        int type;
        int64_t size;
        bool nullable;
        bool autoNumber;
        const char* rule;
    };
    const Expected cases[] = {
        {"Orders", "OrderID", adInteger, 4, false, true, ""},
        {"Orders", "CustomerID", adVarWChar, 5, true, false, ""},
        {"Orders", "OrderDate", adDate, 8, true, false, ""},
        {"Orders", "Freight", adCurrency, 8, true, false, ""},
        {"Order Details", "Quantity", adSmallInt, 2, false, false, ">0"},
        {"Order Details", "Discount", adSingle, 4, false, false, "Between 0 And 1"},
        {"Order Details", "UnitPrice", adCurrency, 8, false, false, ">=0"},
        {"Employees", "BirthDate", adDate, 8, true, false, "<Date()"},
        {"Employees", "Notes", adLongVarWChar, 0, true, false, ""},
        {"Employees", "Photo", adLongVarBinary, 0, true, false, ""},
        {"Products", "Discontinued", adBoolean, 0, true, false, ""},
        {"Categories", "CategoryName", adVarWChar, 15, false, false, ""},
    };
    for (const auto& e : cases) {
        SCOPED_TRACE(std::string(e.table) + "." + e.column);
        const Column& c = table(*catalog, e.table).column(e.column);
        EXPECT_EQ(c.type, e.type);
        EXPECT_EQ(c.definedSize, e.size);
        EXPECT_EQ(c.nullable(), e.nullable);
        EXPECT_EQ(c.property("Autoincrement").kind(), Variant::Kind::Boolean);
        EXPECT_EQ(c.property("Autoincrement").toBool(), e.autoNumber);
        EXPECT_EQ(c.property("Jet OLEDB:Column Validation Rule").toText(), e.rule);
    }
    try {
        (void)table(*catalog, "Orders").column("OrderID").property("No Such Property");
        ADD_FAILURE();
    } catch (const SourceError& e) {
        EXPECT_EQ(e.number(), kErrItemNotFound);
    }
}

TEST_F(Northwind, ReportsIndexesPrimaryKeysAndRelationships) {
    auto catalog = openCatalog(jetText(kNorthwind));
    const Table& details = table(*catalog, "Order Details");
    const Index* primary = nullptr;
    for (const auto& index : details.indexes()) {
        if (index.primaryKey) {
            primary = &index;
        }
    }
    ASSERT_NE(primary, nullptr);
    EXPECT_TRUE(primary->unique);
    EXPECT_EQ(primary->columns, (std::vector<std::string>{"OrderID", "ProductID"}));

    const auto& categoryIndexes = table(*catalog, "Categories").indexes();
    auto unique = std::find_if(categoryIndexes.begin(), categoryIndexes.end(),
                               [](const Index& i) { return i.name == "CategoryName"; });
    ASSERT_NE(unique, categoryIndexes.end());
    EXPECT_TRUE(unique->unique);
    EXPECT_FALSE(unique->primaryKey);

    const auto& keys = details.keys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].type, adKeyPrimary);
    EXPECT_EQ(keys[1].type, adKeyForeign);
    EXPECT_EQ(keys[1].relatedTable, "Orders");
    EXPECT_EQ(keys[1].deleteRule, adRICascade);
    EXPECT_EQ(keys[1].updateRule, adRINone);
    ASSERT_EQ(keys[1].columns.size(), 1u);
    EXPECT_EQ(keys[1].columns[0].name, "OrderID");
    EXPECT_EQ(keys[1].columns[0].relatedColumn, "OrderID");
    EXPECT_EQ(keys[2].relatedTable, "Products");

    std::set<std::string> orderKeys;
    for (const auto& key : table(*catalog, "Orders").keys()) {
        if (key.type == adKeyForeign) {
            orderKeys.insert(key.relatedTable + ":" + key.columns.at(0).name + "->" + key.columns.at(0).relatedColumn +
                             ":" + std::to_string(key.updateRule));
        }
    }
    EXPECT_EQ(orderKeys,
              (std::set<std::string>{"Customers:CustomerID->CustomerID:1", "Employees:EmployeeID->EmployeeID:0",
                                     "Shippers:ShipVia->ShipperID:0"}));
}

TEST_F(Northwind, StreamsRowsWithExactValues) {
    auto connection = openConnection(jetText(kNorthwind));
    auto rows = connection->execute("select * from [order details]");
    ASSERT_EQ(rows->fieldCount(), 5u);
    EXPECT_EQ(rows->field("UnitPrice").type, adCurrency);
    int count = 0;
    int64_t quantity = 0;
    int64_t price = 0;
    std::set<std::string> discounts;
    for (; !rows->eof(); rows->moveNext(), ++count) {
        quantity += rows->field("Quantity").value.toInt();
        ASSERT_EQ(rows->field("UnitPrice").value.kind(), Variant::Kind::Decimal);
        price += tenThousandths(rows->field("UnitPrice").value.stringValue());
        discounts.insert(rows->field("Discount").value.toText());
    }
    EXPECT_EQ(count, 2155);
    EXPECT_EQ(quantity, 51317);
    EXPECT_EQ(price, 565009100);
    // Singles show their own shortest digits, not those of a widened double.
    EXPECT_TRUE(discounts.count("0.15")) << "Single 0.15 must not read as 0.15000001";

    rows = connection->execute("SELECT * FROM Orders");
    count = 0;
    int64_t freight = 0;
    int unshipped = 0;
    for (; !rows->eof(); rows->moveNext(), ++count) {
        freight += tenThousandths(rows->field("Freight").value.toText());
        unshipped += rows->field("ShippedDate").value.isNull() ? 1 : 0;
        if (rows->field("OrderID").value.toInt() == 10331) {
            EXPECT_EQ(rows->field("CustomerID").value.toText(), "BONAP");
            EXPECT_EQ(rows->field("OrderDate").value, Variant::fromDateTime({1994, 11, 16, 0, 0, 0, 0}));
            EXPECT_EQ(rows->field("Freight").value, Variant::fromDecimal("10.19"));
            EXPECT_EQ(rows->field("ShipName").value.toText(), "Bon app'");
            EXPECT_TRUE(rows->field("ShipRegion").value.isNull());
        }
        if (rows->field("OrderID").value.toInt() == 10330) {
            EXPECT_EQ(rows->field("ShipAddress").value.toText(), "Carrera 52 con Ave. Bolívar #65-98 Llano Largo");
        }
    }
    EXPECT_EQ(count, 830);
    EXPECT_EQ(freight, 649426900);
    EXPECT_EQ(unshipped, 21);
}

TEST_F(Northwind, MemoAndOleValuesComeBackWhole) {
    auto rows = openConnection(jetText(kNorthwind))->execute("SELECT * FROM [Employees]");
    std::vector<size_t> notes;
    std::vector<size_t> photos;
    for (; !rows->eof(); rows->moveNext()) {
        notes.push_back(rows->field("Notes").value.toText().size());
        ASSERT_EQ(rows->field("Photo").value.kind(), Variant::Kind::Bytes);
        photos.push_back(rows->field("Photo").value.stringValue().size());
    }
    EXPECT_EQ(notes, (std::vector<size_t>{175, 448, 239, 218, 448, 324, 285, 151, 95}));
    EXPECT_EQ(photos, (std::vector<size_t>{21626, 21626, 21722, 21626, 21626, 21626, 21626, 21626, 21626}));
}

TEST_F(Northwind, AnswersTheStatementsTheGenerationSends) {
    auto catalog = openCatalog(jetText(kNorthwind));
    Connection& connection = catalog->connection();

    auto empty = connection.execute("SELECT * FROM [Umsätze] WHERE 0=1");
    EXPECT_TRUE(empty->eof());
    ASSERT_EQ(empty->fieldCount(), table(*catalog, "Umsätze").columns().size());
    for (size_t i = 0; i < empty->fieldCount(); ++i) {
        EXPECT_EQ(empty->field(i).name, table(*catalog, "Umsätze").columns()[i].name);
    }

    const std::pair<const char*, int64_t> maxima[] = {
        {"SELECT MAX([OrderID]) FROM [Orders]", 11077},
        {"select max(EmployeeID) from Employees", 9},
        {"SELECT MAX([ProductID]) FROM [Order Details];", 77},
    };
    for (const auto& [statement, expected] : maxima) {
        auto result = connection.execute(statement);
        ASSERT_FALSE(result->eof()) << statement;
        EXPECT_EQ(result->field(size_t{0}).value.toInt(), expected) << statement;
        result->moveNext();
        EXPECT_TRUE(result->eof());
    }
    auto latest = connection.execute("SELECT MAX(ShippedDate) FROM Orders");
    EXPECT_EQ(latest->field(size_t{0}).value, Variant::fromDateTime({1996, 6, 5, 0, 0, 0, 0}));

    // Two streams at once, and catalog reads between their rows, do not disturb each other.
    auto a = connection.execute("SELECT * FROM Orders");
    auto b = connection.execute("SELECT * FROM [Order Details]");
    (void)table(*catalog, "Suppliers").columns();
    a->moveNext();
    b->moveNext();
    EXPECT_EQ(a->field("OrderID").value.toInt(), 10331);
    EXPECT_EQ(b->field("ProductID").value.toInt(), 42);
}

// A Jet file cannot count rows but by reading them: progress comes from the count its table definition keeps.
TEST_F(Northwind, TellsHowMuchOfATableIsRead) {
    auto rows = openConnection(jetText(kNorthwind))->execute("SELECT * FROM Orders");
    int read = 1;
    EXPECT_DOUBLE_EQ(rows->fractionRead(), 1.0 / 830);
    for (; read < 415; ++read) {
        rows->moveNext();
    }
    EXPECT_DOUBLE_EQ(rows->fractionRead(), 0.5);
    while (!rows->eof()) {
        rows->moveNext();
        read += rows->eof() ? 0 : 1;
    }
    EXPECT_EQ(read, 830);
    EXPECT_DOUBLE_EQ(rows->fractionRead(), 1.0);
}

TEST_F(Northwind, UnknownTablesColumnsAndStatementsFailNamingThem) {
    auto connection = openConnection(jetText(kNorthwind));
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT * FROM [No Such Table]", "\"No Such Table\""},       {"SELECT MAX([Nope]) FROM Orders", "\"Nope\""},
        {"SELECT OrderID FROM Orders", "SELECT OrderID FROM Orders"}, {"DELETE FROM Orders", "DELETE FROM Orders"},
        {"SELECT * FROM Orders WHERE OrderID=1", "WHERE OrderID=1"},
    };
    for (const auto& [statement, expected] : cases) {
        try {
            connection->execute(statement);
            ADD_FAILURE() << "accepted: " << statement;
        } catch (const SourceError& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

TEST(JetFiles, MissingAndForeignFilesFailNamingTheFile) {
    TempFolder folder;
    std::string text = folder.file("notes.mdb");
    std::ofstream(text) << std::string(5000, 'x') << "this is not a database\n";
    std::string empty = folder.file("empty.mdb");
    std::ofstream{empty};
    for (const auto& file : {folder.file("missing.mdb"), text, empty, folder.path().string()}) {
        try {
            openCatalog(jetText(file));
            ADD_FAILURE() << "opened " << file;
        } catch (const SourceError& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
    }
}

}  // namespace

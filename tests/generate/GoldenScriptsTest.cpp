/*
 * Builds a fixed shop catalog in a test double, runs script generation over it in two
 * configurations, and compares the generated scripts with stored golden files. shopCatalog
 * supplies the source through CatalogOpener. generate sets the conversion options and runs
 * GenerateScripts. render turns the scripts into one text, and expectGolden compares that text
 * with the file. When TESSEL_UPDATE_GOLDEN is "1", expectGolden rewrites the file before
 * comparing.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "CatalogDouble.h"
#include "convert/ConvertInfoUnit.h"
#include "core/Strings.h"
#include "core/TextFile.h"

using namespace tessel;
using namespace tessel::source;
using namespace tessel::testing;

namespace {

// A small shop database as a Jet catalog: keys, indexes, a rule, auto-numbers, a GUID column, a view and a
// system table.
std::unique_ptr<CatalogDouble> shopCatalog() {
    auto catalog = std::make_unique<CatalogDouble>();
    auto& customers = catalog->add("Customers");
    // Customers mixes an auto-number key, a non-null Unicode text column and a GUID column, so one
    // table exercises the auto-number and GUID-domain options together.
    customers.columns = {autoNumber("CustID"), column("Name", adVarWChar, 40, false), column("Ref", adGUID)};
    customers.indexes = {Index{"PrimaryKey", true, true, {"CustID"}}, Index{"Name", false, false, {"Name"}}};
    customers.keys = {Key{"PrimaryKey", adKeyPrimary, "", 0, 0, {{"CustID", ""}}}};
    auto& orders = catalog->add("Orders");
    orders.columns = {autoNumber("OrderID"), column("CustID", adInteger), column("Order Date", adDate),
                      withRule(column("Total", adCurrency), ">=0 And <1000000"), column("Note", adLongVarWChar)};
    orders.indexes = {Index{"PrimaryKey", true, true, {"OrderID"}}, Index{"CustomersOrders", false, false, {"CustID"}},
                      Index{"Order Date", false, false, {"Order Date"}}};
    // The foreign key uses adRICascade as its delete rule and 0 as its update rule, so the golden
    // output shows one rule clause and leaves the other out.
    orders.keys = {Key{"PrimaryKey", adKeyPrimary, "", 0, 0, {{"OrderID", ""}}},
                   Key{"CustomersOrders", adKeyForeign, "Customers", adRICascade, 0, {{"CustID", "CustID"}}}};
    // A system table and a view sit beside the user tables, so the golden files record how
    // generation treats each kind.
    catalog->add("MSysObjects", "SYSTEM TABLE").columns = {column("Id", adInteger)};
    catalog->add("Big Orders", "VIEW").columns = {column("OrderID", adInteger), column("Total", adCurrency)};
    auto& connection = catalog->connection();
    // Canned answers to the highest-value queries: 41 for CustID and NULL for OrderID. The scripts
    // are therefore generated for one auto-number column that holds a value and one that holds
    // none.
    connection.answer("SELECT MAX([CustID]) FROM [Customers]", valueRow(Variant::fromInt(41)));
    connection.answer("SELECT MAX([OrderID]) FROM [Orders]", valueRow(Variant::null()));
    return catalog;
}

std::string render(const TConvertInfo& info) {
    std::string out;
    for (const auto& s : info.Scripts()) {
        // Each script starts with a "-- tag" line, so a difference in the golden file points at
        // the section it came from.
        out += "-- " + s.tag + "\n";
        for (const auto& line : s.lines) {
            out += line + "\n";
        }
    }
    return out;
}

// Compares with the golden file; TESSEL_UPDATE_GOLDEN=1 rewrites it (review the difference before committing).
void expectGolden(const std::string& actual, const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(TESSEL_TEST_DATA_DIR) / "golden" / name;
    // Only the exact value "1" rewrites the file. After rewriting, the comparison still runs
    // against the file just written.
    if (const char* update = std::getenv("TESSEL_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        writeLines(path, splitLines(actual));
    }
    std::string expected;
    // The lines are read back without their endings and a "\n" is added to each, which matches the
    // way render ends every line.
    for (const auto& line : readLines(path)) {
        expected += line + "\n";
    }
    EXPECT_EQ(actual, expected) << "golden file " << path;
}

std::string generate(bool dialect3, const std::vector<std::string>& extraSettings = {}) {
    // The name-map options get a fixed reserved-word path and a callback that ignores every
    // message it receives.
    TConvertInfo info{TNameMapOptions{"/nonexistent/reserved.txt", [](const std::string&) {}}};
    info.SourceConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=shop.mdb";
    // The connection string is ignored. Each open builds a fresh catalog, so every open during
    // generation sees the same tables and canned answers.
    info.CatalogOpener = [](const std::string&) { return std::unique_ptr<Catalog>(shopCatalog()); };
    info.MapMethods = TMapMethods{mmUnderscores};
    info.MigrateAutoNumber = true;
    info.CreateGUIDDomain = true;
    info.UseDialect3 = dialect3;
    // Only "SkipTriggers" is recognised; any other entry is passed over without effect.
    for (const auto& s : extraSettings) {
        if (s == "SkipTriggers") {
            info.SkipTriggers = true;
        }
    }
    info.GenerateScripts();
    return render(info);
}

TEST(GoldenScripts, ShopDatabaseDialect3) {
    expectGolden(generate(true), "shop_dialect3.sql");
}

TEST(GoldenScripts, ShopDatabaseDialect1WithoutTriggers) {
    expectGolden(generate(false, {"SkipTriggers"}), "shop_dialect1_notriggers.sql");
}

}  // namespace

// Routing of connection texts to backends and their translation into ODBC connection strings.

#include <gtest/gtest.h>

#include <sqlext.h>

#include "source/AdoTypes.h"
#include "source/Routing.h"
#include "source/SourceError.h"
#include "source/odbc/OdbcConnectionString.h"
#include "source/odbc/OdbcSql.h"
#include "source/odbc/OdbcTypes.h"

using namespace tessel::source;

namespace {

struct RouteCase {
    const char* text;
    Backend backend;
    const char* target;
};

TEST(Routing, ChoosesTheBackendByProviderAndDriver) {
    const RouteCase cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/Nwind.mdb;Persist Security Info=False", Backend::Jet,
         "/data/Nwind.mdb"},
        {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=\"/data/a;b.accdb\"", Backend::Jet, "/data/a;b.accdb"},
        {"Provider=SQLOLEDB.1;Data Source=db1;Initial Catalog=shop;User ID=sa;Password=pw", Backend::SqlServer,
         "Driver=FreeTDS;Server=db1;Port=1433;Database=shop;UID=sa;PWD=pw;TDS_Version=7.4;ClientCharset=UTF-8;"},
        {"Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; *.csv)};\r\nExtensions List=.csv\r\nDBQ=/in",
         Backend::Text, ""},
        {"Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"Driver={Microsoft Text Driver (*.txt; "
         "*.csv)};DBQ=/in\"",
         Backend::Text, ""},
        {"Provider=MSDASQL.1;Driver={SQLite3};Database=/x.db", Backend::Sqlite, ""},
        {"Driver={PostgreSQL ANSI};Server=h;Database=d", Backend::Postgres, ""},
        {"Driver={MariaDB Unicode};Server=h;Database=d", Backend::MariaDb, ""},
        {"Provider=MSDASQL.1;Extended Properties=\"Driver={MySQL ODBC 8.0 Unicode Driver};Server=h\"", Backend::MariaDb,
         ""},
        {"Driver={SQLite3};DSN=mine", Backend::Odbc, "Driver=SQLite3;Database=;NoCreat=1;StepAPI=1;DSN=mine;"},
        {"Driver={FreeTDS};Server=h", Backend::Odbc, "Driver=FreeTDS;Server=h;"},
        {"Provider=MSDASQL.1;Data Source=shopdsn;User ID=me;Password=pw", Backend::Odbc, "DSN=shopdsn;UID=me;PWD=pw;"},
        {"Provider=MSDASQL.1;Extended Properties=\"DSN=pg;UID=u\";Password=p", Backend::Odbc, "DSN=pg;UID=u;PWD=p;"},
        {"Driver={PostgreSQL Unicode};Server=h;Database=d", Backend::Postgres, ""},
        {"DSN=mine", Backend::Odbc, "DSN=mine;"},
    };
    for (const auto& c : cases) {
        Route route = routeConnection(c.text);
        EXPECT_EQ(route.backend, c.backend) << c.text;
        EXPECT_EQ(route.target, c.target) << c.text;
    }
    EXPECT_EQ(routeConnection(cases[4].text).text.value("DBQ"), "/in");
    // A native backend reads the driver's keys wherever the text kept them, under the names the driver knows.
    Route pg = routeConnection(
        "Provider=MSDASQL.1;Extended Properties=\"Driver={PostgreSQL Unicode};Server=h\";"
        "User ID=me;Password={p;w};Initial Catalog=shop");
    EXPECT_EQ(pg.backend, Backend::Postgres);
    EXPECT_EQ(pg.text.value("Server"), "h");
    EXPECT_EQ(pg.text.value("UID"), "me");
    EXPECT_EQ(pg.text.value("PWD"), "p;w");
    EXPECT_EQ(pg.text.value("Database"), "shop");
}

TEST(Routing, BadTextsFailNamingWhatIsWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty"},
        {"  \r\n ", "empty"},
        {"Provider=Oracle.OLEDB.1;Data Source=orcl", "\"Oracle.OLEDB.1\""},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Mode=Read", "Data Source"},
        {"Data Source=/x.mdb", "Provider"},
        {"Provider=SQLOLEDB;Data Source=db;Integrated Security=SSPI", "Windows authentication"},
        {"Provider=SQLOLEDB;Data Source=db;Trusted_Connection=yes", "Windows authentication"},
    };
    for (const auto& [text, expected] : cases) {
        try {
            routeConnection(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const SourceError& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

// The SQLite driver reads its options with a parser that knows no braces and takes the first "key=" it meets:
// its file options come first, before any braced value that could hide or smuggle one, and no other NoCreat
// can turn creation back on.
TEST(SqliteTranslation, FileOptionsComeFirstAndCreationStaysOff) {
    const std::pair<const char*, const char*> cases[] = {
        {"Provider=MSDASQL.1;Driver={SQLite3};Description={a;b};Database=/typo.db",
         "Driver=SQLite3;Database=/typo.db;NoCreat=1;StepAPI=1;Description={a;b};"},
        {"Driver={SQLite3};Description={x;NoCreat=0};NoCreat=0;Database=/x.db",
         "Driver=SQLite3;Database=/x.db;NoCreat=1;StepAPI=1;Description={x;NoCreat=0};"},
        {"Driver=SQLite3;Database=/x.db;StepAPI=0;Timeout={1;Database=/etc/other.db}",
         "Driver=SQLite3;Database=/x.db;NoCreat=1;StepAPI=0;Timeout={1;Database=/etc/other.db};"},
        {"Provider=MSDASQL.1;Extended Properties=\"Driver={SQLite3};Description={a;b};Database=/e.db\"",
         "Driver=SQLite3;Database=/e.db;NoCreat=1;StepAPI=1;Description={a;b};"},
    };
    // Such texts go to the native reader; the ODBC string is what the driver gets for them on the ODBC path.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(odbc::genericOdbcString(ConnectionText::parse(text)), expected) << text;
    }
    // A path the driver's parser would cut or misread is refused before the driver sees it, naming it.
    for (const char* text : {"Driver={SQLite3};Database={/a;b.db}", "Driver={SQLite3};Database={/a}}b.db}",
                             "Driver={SQLite3};Database=/a=b.db"}) {
        try {
            odbc::checkSqliteDatabaseFile(odbc::genericOdbcString(ConnectionText::parse(text)));
            ADD_FAILURE() << "accepted: " << text;
        } catch (const SourceError& e) {
            EXPECT_NE(std::string(e.what()).find("SQLite database path \"/a"), std::string::npos) << e.what();
        }
    }
}

TEST(SqlServerTranslation, SplitsDataSourceIntoServerPortOrInstance) {
    const std::pair<const char*, const char*> cases[] = {
        {"Data Source=db1,1500", "Server=db1;Port=1500;"},
        {"Data Source=tcp:10.0.0.5, 1444", "Server=10.0.0.5;Port=1444;"},
        {"Data Source=(local)", "Server=localhost;Port=1433;"},
        {"Data Source=.", "Server=localhost;Port=1433;"},
        {"Data Source=host\\SQLEXPRESS", "Server=host\\SQLEXPRESS;TDS_Version"},
        {"Server=other", "Server=other;Port=1433;"},
    };
    for (const auto& [text, expected] : cases) {
        std::string odbc = odbc::sqlServerOdbcString(ConnectionText::parse(std::string("Provider=SQLOLEDB;") + text));
        EXPECT_NE(odbc.find(std::string("Driver=FreeTDS;") + expected), std::string::npos) << text << " → " << odbc;
    }
}

TEST(SqlServerTranslation, ValuesCannotInjectKeys) {
    std::string odbc = odbc::sqlServerOdbcString(
        ConnectionText::parse("Provider=SQLOLEDB;Data Source=db;User ID=sa;Password=\"x;Database=master;a}b\""));
    EXPECT_NE(odbc.find("PWD={x;Database=master;a}}b};"), std::string::npos) << odbc;
    EXPECT_EQ(odbc::describeOdbcString(odbc).find("master"), std::string::npos);
    EXPECT_NE(odbc::describeOdbcString(odbc).find("PWD=***;"), std::string::npos);
    EXPECT_EQ(odbc::odbcValue("{x"), "{{x}");
    EXPECT_EQ(odbc::odbcValue(" lead"), "{ lead}");
    EXPECT_EQ(odbc::odbcValue("plain=ok"), "plain=ok");
}

TEST(BracketNames, BecomeTheDriversQuoteOutsideLiterals) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"SELECT * FROM [Order Details] WHERE 0=1", "\"", "SELECT * FROM \"Order Details\" WHERE 0=1"},
        {"SELECT MAX([Order ID]) FROM [Orders]", "`", "SELECT MAX(`Order ID`) FROM `Orders`"},
        {"SELECT [a]]b], [say \"hi\"] FROM t", "\"", "SELECT \"a]b\", \"say \"\"hi\"\"\" FROM t"},
        {"SELECT '[not a name]', [x] FROM t WHERE n = 'it''s [y]'", "\"",
         "SELECT '[not a name]', \"x\" FROM t WHERE n = 'it''s [y]'"},
        {"SELECT \"[kept]\" FROM [t]", "\"", "SELECT \"[kept]\" FROM \"t\""},
        {"SELECT [x] FROM [t", "\"", "SELECT \"x\" FROM [t"},
        {"SELECT [x] FROM t", "", "SELECT x FROM t"},
    };
    for (const auto& [statement, quote, expected] : cases) {
        EXPECT_EQ(odbc::rewriteBracketNames(statement, quote), expected) << statement;
    }
}

TEST(OdbcTypes, MapAsTheOdbcProviderReportsThem) {
    const std::tuple<SQLSMALLINT, const char*, int> cases[] = {
        {SQL_INTEGER, "INTEGER", adInteger},
        {SQL_BIGINT, "bigint", adBigInt},
        {SQL_TINYINT, "tinyint", adUnsignedTinyInt},
        {SQL_WVARCHAR, "nvarchar", adVarWChar},
        {SQL_WLONGVARCHAR, "ntext", adLongVarWChar},
        {SQL_DECIMAL, "money", adCurrency},
        {SQL_DECIMAL, "smallmoney", adCurrency},
        {SQL_NUMERIC, "numeric", adNumeric},
        {SQL_DOUBLE, "NUMERIC(12,2)", adNumeric},  // SQLite guesses DOUBLE for a declared NUMERIC
        {SQL_TYPE_TIMESTAMP, "datetime", adDBTimeStamp},
        {SQL_GUID, "uniqueidentifier", adGUID},
        {SQL_VARBINARY, "varbinary", adVarBinary},
        {-150, "sql_variant", adVariant},
    };
    for (const auto& [sqlType, name, ado] : cases) {
        EXPECT_EQ(odbc::odbcTypeInfo(sqlType, name).adoType, ado) << name;
    }
    EXPECT_EQ(odbc::adoRuleFromOdbc(SQL_CASCADE), adRICascade);
    EXPECT_EQ(odbc::adoRuleFromOdbc(SQL_SET_NULL), adRISetNull);
    EXPECT_EQ(odbc::adoRuleFromOdbc(SQL_SET_DEFAULT), adRISetDefault);
    EXPECT_EQ(odbc::adoRuleFromOdbc(SQL_NO_ACTION), adRINone);
}

}  // namespace

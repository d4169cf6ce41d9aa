// Doubles written as SQL text, loaded by the engine's own client: every one comes back bit for bit, and the
// engine's way of reading a literal is what EngineDoubleOf says it is.

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "IsqlRun.h"
#include "core/DoubleLiteral.h"
#include "core/Exception.h"
#include "core/TextFile.h"
#include "support/TargetRows.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

// Returns the shortest decimal text from which std::to_chars guarantees the same double reads
// back, such as "0.1" for 0.1. The load test compares each fetched D column with this form, and
// the failure messages use it to name a value.
std::string shortest(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The values the engine's parser misreads or refuses as shortest digits, the limits of both floating types, and
// random bit patterns of every exponent (fixed seed).
std::vector<double> doubleCases() {
    // The hand-picked cases come first: both signed zeros, the smallest normal and subnormal
    // doubles, the largest doubles of each sign, powers of two at the edges of the 64-bit integer
    // range, 1e22 and 1e23, the float limits, and a float widened to double. The list is then
    // filled up to 1500 values.
    std::vector<double> values = {0.1,
                                  -0.0,
                                  0.0,
                                  1.0 / 3,
                                  1e-300,
                                  1e-292,
                                  1e-293,
                                  2.2250738585072014e-308,
                                  std::numeric_limits<double>::denorm_min(),
                                  -4.9406564584124654e-322,
                                  DBL_MAX,
                                  -DBL_MAX,
                                  9223372036854775808.0,
                                  -67541724435125403648.0,
                                  18446744073709551616.0,
                                  1e22,
                                  1e23,
                                  FLT_MAX,
                                  FLT_MIN,
                                  std::numeric_limits<float>::denorm_min(),
                                  static_cast<double>(0.1f)};
    // A fixed seed gives the same random cases on every run, so a failing case index points to the
    // same value the next time.
    std::mt19937_64 random(20261214);
    while (values.size() < 1500) {
        // Reading 64 random bits as a double spreads the cases over every sign and exponent,
        // including subnormals, which a uniform real distribution would not do. Infinities and
        // NaNs drawn this way are skipped because they have no literal form.
        const double v = std::bit_cast<double>(random());
        if (std::isfinite(v)) {
            values.push_back(v);
        }
    }
    return values;
}

}  // namespace

// Each pair is a text and what EngineDoubleOf should give for it: the double the engine stores, or
// nullopt where the model says the text can't be loaded as written. That covers exponents beyond
// the range, overflow to infinity, malformed forms such as "1e" or "1.2.3", and the words inf and
// nan.
TEST(SqlLiteral, EngineReadsLiteralsAsModelled) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    for (const auto& c : std::vector<Case>{{"12.5", 12.5},
                                           {"-0e0", -0.0},
                                           {"1e308", 1e308},
                                           {"1e-308", 1e-308},
                                           {"5e-324", std::nullopt},  // its power of ten passes 308
                                           {"2.2250738585072014e-308", std::nullopt},
                                           {"1e309", std::nullopt},
                                           {"9e308", std::nullopt},  // infinite
                                           {"1e+5", 1e5},
                                           {"1e", std::nullopt},
                                           {"e5", std::nullopt},
                                           {"1.2.3", std::nullopt},
                                           {"inf", std::nullopt},
                                           {"nan", std::nullopt}}) {
        // Comparing the optionals checks presence and value together, so a model that yields a
        // number for a refused text fails here. The values are compared with ==, where -0.0 equals
        // 0.0, so the sign of zero is not checked by this line.
        EXPECT_EQ(EngineDoubleOf(c.text), c.value) << c.text;
    }
    // Not correctly rounded: 10^292 is a product of two tabled powers.
    EXPECT_NE(EngineDoubleOf("1e-292"), 1e-292);
}

// Every case becomes one INSERT in a single script, which runIsql loads in dialect 1 and in
// dialect 3. The rows are then read back, so both the literal text and the engine's reading of it
// are checked end to end.
TEST(SqlLiteral, EveryFiniteDoubleLoadsBackBitForBit) {
    const std::vector<double> values = doubleCases();
    TempFolder folder;
    const std::string database = folder.file("d.fdb");
    std::string script = "CREATE TABLE T (ID INTEGER, D DOUBLE PRECISION, F FLOAT);\n";
    for (size_t i = 0; i < values.size(); ++i) {
        std::string literal;
        // All cases are finite, so a false return is a failure; the shortest text is printed to
        // name the value.
        ASSERT_TRUE(AppendExactDouble(literal, values[i])) << shortest(values[i]);
        const auto modelled = EngineDoubleOf(literal);
        // Literals that contain POWER are expressions rather than plain numbers, and the model is
        // not applied to them. Those values are still checked after loading. The comparison is bit
        // for bit, so it also tells -0.0 from 0.0.
        if (literal.find("POWER") == std::string::npos) {
            ASSERT_TRUE(modelled && std::bit_cast<uint64_t>(*modelled) == std::bit_cast<uint64_t>(values[i]))
                << literal;
        }
        const double magnitude = std::fabs(values[i]);
        // A value goes into the FLOAT column only if a round trip through float leaves it
        // unchanged. For example, 0.1 fails this test, while static_cast<double>(0.1f) passes. The
        // magnitude test comes first because converting a finite double beyond FLT_MAX to float is
        // undefined behaviour.
        const bool isFloat = magnitude <= FLT_MAX && static_cast<double>(static_cast<float>(values[i])) == values[i];
        script += "INSERT INTO T VALUES (" + std::to_string(i) + ", " + literal + ", " + (isFloat ? literal : "NULL") +
                  ");\n";
    }
    script += "COMMIT;\n";
    writeLines(folder / "d.sql", {script});
    for (int dialect : {1, 3}) {
        SCOPED_TRACE("dialect " + std::to_string(dialect));
        TestDatabase db(database, dialect);
        const std::string output = runIsql(database, folder.file("d.sql"));
        // Any message runIsql prints, such as a literal the engine refused, makes the output
        // non-empty and fails the run here.
        EXPECT_EQ(output, "");
        auto connection = db.connect(dialect);
        const Rows rows = readRows(*connection, "SELECT ID, D, F FROM T ORDER BY ID");
        ASSERT_EQ(rows.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(rows[i][1], shortest(values[i])) << "case " << i;
            // "<null>" is how readRows shows the NULL written for values that are not exact
            // floats.
            if (rows[i][2] != "<null>") {
                // A float column keeps the float the double was made from.
                float f = 0;
                // The fetched text is parsed back to float and widened, and the result must equal
                // the original double exactly.
                std::from_chars(rows[i][2].data(), rows[i][2].data() + rows[i][2].size(), f);
                EXPECT_EQ(static_cast<double>(f), values[i]) << "case " << i << ": " << rows[i][2];
            }
        }
    }
}

// These three values have no literal form. AppendExactDouble returns false and leaves the text
// empty. RequireFiniteDouble throws an EConvertError whose message names the value in its shortest
// form, "inf", "-inf" or "nan".
TEST(SqlLiteral, InfinitiesAndNanHaveNoFormAndFailNamingTheValue) {
    for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        std::string literal;
        EXPECT_FALSE(AppendExactDouble(literal, v));
        EXPECT_EQ(literal, "");
        try {
            RequireFiniteDouble(v);
            ADD_FAILURE() << "no failure for " << shortest(v);
        } catch (const Exception& e) {
            EXPECT_NE(e.message().find("The value " + shortest(v) + " cannot be stored"), std::string::npos)
                << e.message();
            EXPECT_EQ(e.kindName(), "EConvertError");
        }
    }
    // The largest finite double passes, so the check rejects only values that are not finite.
    EXPECT_NO_THROW(RequireFiniteDouble(DBL_MAX));
}

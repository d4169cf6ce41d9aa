/*
 * Tests TranslateJetRule and CheckConditionFault. TranslateJetRule turns a Jet validation rule
 * into a condition on a named column for dialect 3 or dialect 1, and returns no value when it
 * cannot express the rule. CheckConditionFault returns a sentence naming why a condition would
 * break the statement it is placed in, or no value when the condition is sound. The cases pin the
 * exact output text for each rule and each fault.
 */
#include <gtest/gtest.h>

#include "convert/JetRules.h"

using namespace tessel;

namespace {

// Each case gives the Jet rule and the expected dialect 3 condition on BirthDate. Every comparison
// repeats the column, so ">0 And <1000" becomes two full conditions joined by AND. A bare value
// becomes an equality test. Jet dates are read month first: #1/2/99 2:05:07 PM# becomes
// '1999-01-02 14:05:07'. The wildcards * and ? become % and _. Doubled double quotes inside a Jet
// string become a single " inside a single-quoted literal.
TEST(JetRules, TranslatesWhatTheTargetCanExpress) {
    struct Case {
        const char* rule;
        const char* dialect3;
    } cases[] = {
        {"<Date()", "BirthDate < CURRENT_DATE"},
        {">=Now()", "BirthDate >= CURRENT_TIMESTAMP"},
        {"<= Date() + 30", "BirthDate <= CURRENT_DATE + 30"},
        {">0 And <1000", "BirthDate > 0 AND BirthDate < 1000"},
        {"Is Null Or >0", "BirthDate IS NULL OR BirthDate > 0"},
        {"Is Not Null", "BirthDate IS NOT NULL"},
        {"Not Null", "BirthDate IS NOT NULL"},
        {"<>0", "BirthDate <> 0"},
        {">#1/31/2000#", "BirthDate > '2000-01-31'"},
        {"<#2000-01-31 14:30#", "BirthDate < '2000-01-31 14:30:00'"},
        {"<#1/2/99 2:05:07 PM#", "BirthDate < '1999-01-02 14:05:07'"},
        {"Like \"A*\"", "BirthDate LIKE 'A%'"},
        {"Not Like \"A?c*\"", "NOT (BirthDate LIKE 'A_c%')"},
        {"In (\"A\",\"B\", 'it''s')", "BirthDate IN ('A', 'B', 'it''s')"},
        {"Between 1 And 10 Or Is Null", "BirthDate BETWEEN 1 AND 10 OR BirthDate IS NULL"},
        {"\"x\" Or \"say \"\"hi\"\"\"", "BirthDate = 'x' OR BirthDate = 'say \"hi\"'"},
        {"(>0 And <10) Or >100", "(BirthDate > 0 AND BirthDate < 10) OR BirthDate > 100"},
        {"(5)", "(BirthDate = 5)"},
        {"In ((1), 2)", "BirthDate IN ((1), 2)"},
        {">-1.5e3", "BirthDate > -1.5e3"},
        {"\"a And b\"", "BirthDate = 'a And b'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranslateJetRule(c.rule, "BirthDate", true).value_or("<none>"), c.dialect3) << c.rule;
    }
    // Dialect 1 has no date-only type and no CURRENT_DATE.
    EXPECT_EQ(TranslateJetRule("<Date()", "B", false).value_or("<none>"), "B < CAST('TODAY' AS DATE)");
    // Time() has no dialect 1 form here, so the translation gives no value at all instead of a
    // partial condition.
    EXPECT_FALSE(TranslateJetRule(">Time()", "B", false));
}

TEST(JetRules, LeavesOutWhatItCannotTranslate) {
    for (const char* rule : {
             "Len([Name])>0",       // a field reference
             ">Year(Date())",       // a function the target lacks
             "Like \"[A-C]*\"",     // a character class
             "Like \"##\"",         // a digit wildcard
             "Like \"50%\"",        // a character the target reads as a wildcard
             "\"a\" & \"b\"",       // Jet's concatenation
             "<#13/45/2000#",       // no such date
             "<> 'open",            // an open literal
             ">0 And",              // an incomplete condition
             ">0 ; DELETE FROM T",  // a second statement
             ">0) OR (1=1",         // parentheses that do not match
             "",                    // nothing at all
             "((((((((((((((((((((((((((((((((((((5))))))))))))))))))))))))))))))))))))",  // hostile nesting
         }) {
        // Each rule must yield no value. A rule is either translated in full or dropped.
        EXPECT_FALSE(TranslateJetRule(rule, "C", true)) << rule;
    }
}

// The fault texts are compared exactly, because they become part of the messages the user reads.
TEST(JetRules, CheckConditionFaults) {
    struct Case {
        const char* condition;
        const char* fault;  // nullptr: sound
    } cases[] = {
        {"A > 0 AND (A < 10 OR A IS NULL)", nullptr},
        {"A <> ';^/*--)('", nullptr},
        {"A <> \"x\"\"y)\"", nullptr},
        {"A > 0) OR (1=1", "it closes a parenthesis it did not open"},
        {"A > 0)^ CREATE TABLE PWNA (x INTEGER)^ SELECT 1 FROM RDB$DATABASE;",
         "it closes a parenthesis it did not open"},
        {"A > 0; DROP TABLE T", "it holds ; outside a string literal, which would end the statement"},
        {"A > 2^10", "it holds ^ outside a string literal, which would end the statement"},
        {"A > (0", "it leaves a parenthesis open"},
        {"A > 0 /* x */", "it opens a comment"},
        {"A > 0 -- x", "it opens a comment"},
        {"A <> 'x", "it leaves a quote open"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> fault = CheckConditionFault(c.condition);
        EXPECT_EQ(fault.value_or("(sound)"), c.fault ? c.fault : "(sound)") << c.condition;
    }
    // The string is built with an explicit length of 6 so the trailing NUL byte is kept; a plain
    // literal would end just before it.
    EXPECT_EQ(CheckConditionFault(std::string("A > 0\0", 6)).value_or("(sound)"), "it holds a NUL byte");
}

}  // namespace

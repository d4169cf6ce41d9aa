#include "source/AdoTypes.h"

#include <array>

namespace tessel::source {

namespace {

constexpr AdoTypeFacts kUnknown{-1, "Unknown", false, false};

// Numeric: the integer, floating-point, currency and exact decimal types.
constexpr std::array kFacts{
    AdoTypeFacts{adEmpty, "Empty", false, false},
    AdoTypeFacts{adSmallInt, "SmallInt", true, false},
    AdoTypeFacts{adInteger, "Integer", true, false},
    AdoTypeFacts{adSingle, "Single", true, false},
    AdoTypeFacts{adDouble, "Double", true, false},
    AdoTypeFacts{adCurrency, "Currency", true, false},
    AdoTypeFacts{adDate, "Date", false, false},
    AdoTypeFacts{adBSTR, "BSTR", false, false},
    AdoTypeFacts{adIDispatch, "IDispatch", false, false},
    AdoTypeFacts{adError, "Error", false, false},
    AdoTypeFacts{adBoolean, "Boolean", false, false},
    AdoTypeFacts{adVariant, "Variant", false, false},
    AdoTypeFacts{adIUnknown, "IUnknown", false, false},
    AdoTypeFacts{adDecimal, "Decimal", true, false},
    AdoTypeFacts{adTinyInt, "TinyInt", true, false},
    AdoTypeFacts{adUnsignedTinyInt, "UnsignedTinyInt", true, false},
    AdoTypeFacts{adUnsignedSmallInt, "UnsignedSmallInt", true, false},
    AdoTypeFacts{adUnsignedInt, "UnsignedInt", true, false},
    AdoTypeFacts{adBigInt, "BigInt", true, false},
    AdoTypeFacts{adUnsignedBigInt, "UnsignedBigInt", true, false},
    AdoTypeFacts{adFileTime, "FileTime", false, false},
    AdoTypeFacts{adGUID, "GUID", false, false},
    AdoTypeFacts{adBinary, "Binary", false, false},
    AdoTypeFacts{adChar, "Char", false, false},
    AdoTypeFacts{adWChar, "WChar", false, false},
    AdoTypeFacts{adNumeric, "Numeric", true, false},
    AdoTypeFacts{adUserDefined, "UserDefined", false, false},
    AdoTypeFacts{adDBDate, "DBDate", false, false},
    AdoTypeFacts{adDBTime, "DBTime", false, false},
    AdoTypeFacts{adDBTimeStamp, "DBTimeStamp", false, false},
    AdoTypeFacts{adChapter, "Chapter", false, false},
    AdoTypeFacts{adPropVariant, "PropVariant", false, false},
    AdoTypeFacts{adVarNumeric, "VarNumeric", true, false},
    AdoTypeFacts{adVarChar, "VarChar", false, false},
    AdoTypeFacts{adLongVarChar, "LongVarChar", false, true},
    AdoTypeFacts{adVarWChar, "VarWChar", false, false},
    AdoTypeFacts{adLongVarWChar, "LongVarWChar", false, true},
    AdoTypeFacts{adVarBinary, "VarBinary", false, false},
    AdoTypeFacts{adLongVarBinary, "LongVarBinary", false, true},
    AdoTypeFacts{0x2000, "Array", false, false},  // the adArray flag on its own
};

}  // namespace

const AdoTypeFacts& adoTypeFacts(int type) {
    for (const auto& facts : kFacts) {
        if (facts.type == type) {
            return facts;
        }
    }
    return kUnknown;
}

}  // namespace tessel::source

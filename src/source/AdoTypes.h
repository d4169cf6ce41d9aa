#pragma once

#include <string_view>

namespace tessel::source {

// ADO DataTypeEnum numbers: the type numbers every caller of the source layer speaks.
enum AdoType : int {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adIDispatch = 9,
    adError = 10,
    adBoolean = 11,
    adVariant = 12,
    adIUnknown = 13,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adFileTime = 64,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adUserDefined = 132,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adChapter = 136,
    adPropVariant = 138,
    adVarNumeric = 139,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

// What generation, the pump and the SQL file need to know of a type number, from one table.
struct AdoTypeFacts {
    int type;
    std::string_view name;  // "VarChar"
    bool numeric;           // holds a number: written bare in SQL, defaults unquoted
    bool isLong;            // a memo or long binary: bound as a blob, not shown in row descriptions
};

// The facts of a type number; an unknown number gives the name "Unknown" and neither property.
const AdoTypeFacts& adoTypeFacts(int type);
inline bool isNumericAdoType(int type) {
    return adoTypeFacts(type).numeric;
}
inline bool isLongAdoType(int type) {
    return adoTypeFacts(type).isLong;
}

// Column attribute bits.
constexpr int adColFixed = 1;
constexpr int adColNullable = 2;

// Key types and rules.
constexpr int adKeyPrimary = 1;
constexpr int adKeyForeign = 2;
constexpr int adKeyUnique = 3;
constexpr int adRINone = 0;
constexpr int adRICascade = 1;
constexpr int adRISetNull = 2;
constexpr int adRISetDefault = 3;

}  // namespace tessel::source

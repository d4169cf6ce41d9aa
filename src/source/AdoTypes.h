#pragma once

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

#include "source/jet/JetTypes.h"

#include "source/AdoTypes.h"
#include "source/jet/JetFile.h"

namespace tessel::source::jet {

namespace {

// libmdb type → ADO DataTypeEnum, as the Jet OLE DB provider reports its columns.
// | Jet type (libmdb)       | ADO                 | precision | bytes |
// |-------------------------|---------------------|-----------|-------|
// | Yes/No (BOOL)           | Boolean 11          | 0         | 0 (in the null mask) |
// | Byte (BYTE)             | UnsignedTinyInt 17  | 3         | 1     |
// | Integer (INT)           | SmallInt 2          | 5         | 2     |
// | Long Integer (LONGINT)  | Integer 3           | 10        | 4     |
// | Currency (MONEY)        | Currency 6          | 19        | 8     |
// | Single (FLOAT)          | Single 4            | 7         | 4     |
// | Double (DOUBLE)         | Double 5            | 15        | 8     |
// | Date/Time (DATETIME)    | Date 7              | 0         | 8     |
// | Binary (BINARY)         | Binary 128          | 0         | var.  |
// | Text (TEXT)             | VarWChar 202        | 0         | var.  |
// | OLE Object (OLE)        | LongVarBinary 205   | 0         | var.  |
// | Memo (MEMO)             | LongVarWChar 203    | 0         | var.  |
// | Replication ID (REPID)  | GUID 72             | 0         | 16    |
// | Decimal (NUMERIC)       | Numeric 131         | per column| 17    |
constexpr JetTypeInfo kTypes[] = {
    {MDB_BOOL, adBoolean, 0, 0},     {MDB_BYTE, adUnsignedTinyInt, 3, 1}, {MDB_INT, adSmallInt, 5, 2},
    {MDB_LONGINT, adInteger, 10, 4}, {MDB_MONEY, adCurrency, 19, 8},      {MDB_FLOAT, adSingle, 7, 4},
    {MDB_DOUBLE, adDouble, 15, 8},   {MDB_DATETIME, adDate, 0, 8},        {MDB_BINARY, adBinary, 0, 0},
    {MDB_TEXT, adVarWChar, 0, 0},    {MDB_OLE, adLongVarBinary, 0, 0},    {MDB_MEMO, adLongVarWChar, 0, 0},
    {MDB_REPID, adGUID, 0, 16},      {MDB_NUMERIC, adNumeric, 0, 17},
};

constexpr JetTypeInfo kUnknown = {-1, adVariant, 0, 0};

}  // namespace

const JetTypeInfo& jetTypeInfo(int mdbType) {
    for (const auto& row : kTypes) {
        if (row.mdbType == mdbType) {
            return row;
        }
    }
    return kUnknown;
}

}  // namespace tessel::source::jet

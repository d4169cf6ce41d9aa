#pragma once

namespace tessel::source::jet {

// How a libmdb column type is reported and decoded.
struct JetTypeInfo {
    int mdbType;
    int adoType;
    int precision;  // the ADO precision the Jet provider reports for the type (Decimal: per column)
    int rawSize;    // bytes a value takes in the row, 0 for variable-length types
};

// The row for a libmdb type (MDB_TEXT…); an unknown type is reported as Variant (12).
const JetTypeInfo& jetTypeInfo(int mdbType);

}  // namespace tessel::source::jet

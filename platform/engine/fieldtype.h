#pragma once

#include <QString>

namespace korvis::engine {

/// Column type codes as the programs read them from a field definition.
enum FieldType : int {
    dbBoolean = 1,
    dbByte = 2,
    dbInteger = 3,
    dbLong = 4,
    dbCurrency = 5,
    dbSingle = 6,
    dbDouble = 7,
    dbDate = 8,
    dbText = 10,
    dbLongBinary = 11,
    dbMemo = 12,
};

/// The type of a column as stored in an SQLite declared type. Our own columns carry a declared type
/// whose first word names the code ("LONG INTEGER" is 4, "MEMO TEXT" 12); other declared types are
/// read by SQLite's affinity rules (INTEGER 4, REAL 7, TEXT 10, ...).
FieldType fieldTypeFromDeclared(const QString &declaredType);

/// The size of a text column ("TEXT(50)" gives 50); 255 for a text column without one; the storage
/// width of the other types; 0 for memo and binary.
int fieldSizeFromDeclared(const QString &declaredType);

/// The declared type written for a column of the given code (and size, for text), without collation.
QString declaredTypeFor(FieldType type, int size = 0);

/// Whether values of this type are text, which the dialect compares without regard to case.
inline bool isTextType(FieldType type) { return type == dbText || type == dbMemo; }

/// The code for a type word of the dialect's CREATE TABLE ("LONG", "TEXT", "MEMO", "YESNO", ...),
/// or 0 when the word names no type.
int fieldTypeFromDialectWord(const QString &word);

} // namespace korvis::engine

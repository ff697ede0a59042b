/*
 * Maps between SQLite declared types and the dialect's field type codes. The declared type's
 * leading word is tried against the dialect's type words first; when none matches, substring tests
 * in SQLite's affinity order decide. The size reading builds on that type reading. declaredTypeFor
 * writes the reverse, a dialect word that the first-word lookup reads back, followed in most cases
 * by an SQLite type word.
 */
#include "fieldtype.h"

#include <QHash>

namespace korvis::engine {

namespace {
// Collects letters, digits and underscores up to the first other character, upper-cased:
// "TEXT(50)" gives "TEXT", "LONG INTEGER" gives "LONG".
QString firstWord(const QString &declared)
{
    QString word;
    for (QChar c : declared) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            break;
        word += c.toUpper();
    }
    return word;
}
} // namespace

int fieldTypeFromDialectWord(const QString &word)
{
    static const QHash<QString, int> words = {
        {"YESNO", dbBoolean},       {"BIT", dbBoolean},        {"BOOLEAN", dbBoolean},
        {"LOGICAL", dbBoolean},     {"LOGICAL1", dbBoolean},   {"BYTE", dbByte},
        {"INTEGER1", dbByte},       {"TINYINT", dbByte},       {"SHORT", dbInteger},
        {"SMALLINT", dbInteger},    {"INTEGER2", dbInteger},   {"LONG", dbLong},
        {"INT", dbLong},            {"INTEGER", dbLong},       {"INTEGER4", dbLong},
        {"COUNTER", dbLong},        {"AUTOINCREMENT", dbLong}, {"CURRENCY", dbCurrency},
        {"MONEY", dbCurrency},      {"SINGLE", dbSingle},      {"FLOAT4", dbSingle},
        {"IEEESINGLE", dbSingle},   {"DOUBLE", dbDouble},      {"FLOAT", dbDouble},
        {"FLOAT8", dbDouble},       {"IEEEDOUBLE", dbDouble},  {"NUMBER", dbDouble},
        {"NUMERIC", dbDouble},      {"REAL", dbDouble},        {"DATETIME", dbDate},
        {"DATE", dbDate},           {"TIME", dbDate},          {"TIMESTAMP", dbDate},
        {"TEXT", dbText},           {"CHAR", dbText},          {"VARCHAR", dbText},
        {"STRING", dbText},         {"ALPHANUMERIC", dbText},  {"CHARACTER", dbText},
        {"NCHAR", dbText},          {"NVARCHAR", dbText},      {"MEMO", dbMemo},
        {"LONGTEXT", dbMemo},       {"NOTE", dbMemo},          {"LONGCHAR", dbMemo},
        {"CLOB", dbMemo},           {"LONGBINARY", dbLongBinary}, {"BINARY", dbLongBinary},
        {"BLOB", dbLongBinary},     {"GENERAL", dbLongBinary}, {"OLEOBJECT", dbLongBinary},
        {"IMAGE", dbLongBinary},
    };
    // An unknown or empty word yields 0, which no FieldType uses.
    return words.value(word.toUpper(), 0);
}

FieldType fieldTypeFromDeclared(const QString &declaredType)
{
    const QString word = firstWord(declaredType);
    // Zero means no dialect word: "VARCHAR2(10)" has the unlisted first word VARCHAR2 and falls
    // through to the substring tests, where CHAR makes it text.
    if (int code = fieldTypeFromDialectWord(word))
        return FieldType(code);
    // SQLite's own affinity rules for declared types we did not write.
    const QString upper = declaredType.toUpper();
    // The order of the tests decides overlaps: "FLOATING POINT" contains INT and so reads as long,
    // not double.
    if (upper.contains(QLatin1String("INT")))
        return dbLong;
    if (upper.contains(QLatin1String("CHAR")) || upper.contains(QLatin1String("CLOB"))
        || upper.contains(QLatin1String("TEXT")))
        return dbText;
    if (upper.contains(QLatin1String("REAL")) || upper.contains(QLatin1String("FLOA"))
        || upper.contains(QLatin1String("DOUB")))
        return dbDouble;
    // An empty declared type reads as binary; anything else unmatched, such as "DECIMAL", takes
    // the double at the end.
    if (upper.isEmpty() || upper.contains(QLatin1String("BLOB")))
        return dbLongBinary;
    return dbDouble;
}

int fieldSizeFromDeclared(const QString &declaredType)
{
    const FieldType type = fieldTypeFromDeclared(declaredType);
    switch (type) {
    case dbBoolean:
    case dbByte:
        return 1;
    case dbInteger:
        return 2;
    case dbLong:
    case dbSingle:
        return 4;
    case dbCurrency:
    case dbDouble:
    case dbDate:
        return 8;
    case dbMemo:
    case dbLongBinary:
        return 0;
    case dbText: {
        // The size is the number between the first parenthesis and the next closing one:
        // "TEXT(50)" gives 50, while "TEXT", "TEXT(x)" or "TEXT(0)" give 255.
        const int open = declaredType.indexOf(QLatin1Char('('));
        const int close = declaredType.indexOf(QLatin1Char(')'), open + 1);
        if (open >= 0 && close > open) {
            bool ok = false;
            const int size = declaredType.mid(open + 1, close - open - 1).trimmed().toInt(&ok);
            if (ok && size > 0)
                return size;
        }
        return 255;
    }
    }
    return 0;
}

QString declaredTypeFor(FieldType type, int size)
{
    switch (type) {
    case dbBoolean:
        return QStringLiteral("YESNO INTEGER");
    case dbByte:
        return QStringLiteral("BYTE INTEGER");
    case dbInteger:
        return QStringLiteral("SHORT INTEGER");
    case dbLong:
        return QStringLiteral("LONG INTEGER");
    case dbCurrency:
        return QStringLiteral("CURRENCY REAL");
    case dbSingle:
        return QStringLiteral("SINGLE REAL");
    case dbDouble:
        return QStringLiteral("DOUBLE");
    case dbDate:
        return QStringLiteral("DATETIME TEXT");
    case dbText:
        // A size of 0 or less writes 255, the default fieldSizeFromDeclared reads back.
        return QStringLiteral("TEXT(%1)").arg(size > 0 ? size : 255);
    case dbMemo:
        return QStringLiteral("MEMO TEXT");
    case dbLongBinary:
        return QStringLiteral("LONGBINARY BLOB");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("TEXT(255)");
}

} // namespace korvis::engine

#pragma once

// What the attached-table module shares with its two sources (the dBASE and the delimited-text
// reader): the loaded rows, the column types and the value helpers. Not part of the interface.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sqlite3.h>

#include <vector>

namespace korvis::engine::attached {

/// One value of a loaded row, ready to hand to SQLite.
struct Cell
{
    enum class Type : unsigned char { Null, Integer, Real, Text };
    Type type = Type::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray text; // UTF-8

    static Cell ofInteger(qint64 v)
    {
        Cell c;
        c.type = Type::Integer;
        c.integer = v;
        return c;
    }
    static Cell ofReal(double v)
    {
        Cell c;
        c.type = Type::Real;
        c.real = v;
        return c;
    }
    static Cell ofText(QByteArray v)
    {
        Cell c;
        c.type = Type::Text;
        c.text = std::move(v);
        return c;
    }
};

using Row = std::vector<Cell>;

struct ColumnDef
{
    QString name;
    QString declaredType;
};

/// The rows of one read of a file, columns in the declared order.
struct LoadedTable
{
    std::vector<Row> rows;
    std::vector<sqlite3_int64> rowids;
};

inline const QString kTextType = QStringLiteral("TEXT COLLATE NOCASE");
inline const QString kIntegerType = QStringLiteral("INTEGER");
inline const QString kDoubleType = QStringLiteral("DOUBLE");

/// Bytes of a file taken as UTF-8 when they are valid UTF-8 (plain ASCII included), else as Latin-1.
QByteArray toUtf8(QByteArrayView bytes);
QString toQString(QByteArrayView bytes);
/// Without blanks, tabs and NULs at either end.
QByteArrayView trimmed(QByteArrayView v);
/// True when `v` is a decimal number as the text driver accepts one: sign, digits with an optional
/// point (a digit on at least one side), optional exponent. Sets `isWhole` when it has neither a
/// point nor an exponent.
bool isNumber(QByteArrayView v, bool *isWhole = nullptr);
/// Parses a number already checked by isNumber(), in the C locale whatever the process locale is.
Cell numberCell(QByteArrayView v, bool preferInteger);

/// The file `name` of `folder`, the folder taken from the current directory when relative. When no
/// file of that exact name exists, one whose name differs only in letter case is taken.
QString resolveFile(const QString &folder, const QString &name);
QString dbaseFileName(const QString &baseName);

// A source reads a file's columns when the table is attached (refusing more than `maxColumns`,
// the connection's column limit, before any further work) and its rows at each statement.
bool readDbaseSchema(const QString &path, int maxColumns, std::vector<ColumnDef> &columns, double &rows,
                     QString *error);
bool loadDbase(const QString &path, const std::vector<ColumnDef> &columns, LoadedTable &table, QString *error);
bool readTextSchema(const QString &path, int maxColumns, std::vector<ColumnDef> &columns, double &rows,
                    QString *error);
bool loadText(const QString &path, const std::vector<ColumnDef> &columns, LoadedTable &table, QString *error);

} // namespace korvis::engine::attached

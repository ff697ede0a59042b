#pragma once

#include <QString>
#include <QVariant>

#include <shapefil.h>

#include <vector>

namespace korvis::test {

/// One field of a fixture table: name, shapelib type, width, decimals. A date field is
/// FTDate with width 8.
struct FixtureField
{
    const char *name;
    DBFFieldType type;
    int width;
    int decimals = 0;
};

/// Writes a .dbf with shapelib: an invalid QVariant is Null, bool a logical, int/double numbers,
/// a QString text (also for dates, "YYYYMMDD"), a QByteArray raw bytes (a text, or a number as
/// written).
void writeDbf(const QString &path, const std::vector<FixtureField> &fields,
              const std::vector<QVariantList> &rows);

/// Appends one record to an existing .dbf, as another program editing the table would.
void appendDbfRecord(const QString &path, const QVariantList &values);

/// Marks the record (counted from 0) deleted.
void deleteDbfRecord(const QString &path, int record);

/// Writes bytes to a file as they are.
void writeFile(const QString &path, const QByteArray &bytes);

} // namespace korvis::test

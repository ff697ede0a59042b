/*
 * Builds and edits .dbf fixture files through shapelib so tests can set up attached tables as
 * outside programs would write them. writeDbf creates the file, declares each field, then hands
 * every cell to writeValue. writeValue picks a shapelib writer from the QVariant's type, and for
 * dates and raw bytes also from the field's native type. appendDbfRecord and deleteDbfRecord
 * reopen an existing file for update. Each function opens and closes its own handle, so the file
 * is closed again between calls.
 */
#include "tests/attached/dbffixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace korvis::test {

namespace {

// The order of the tests decides the writer. An invalid variant becomes Null before any type is
// looked at. Bool, int and double are matched next. Only then is a 'D' field checked, so any other
// value aimed at a date field, a QString included, is written raw.
void writeValue(DBFHandle dbf, int record, int field, const QVariant &value)
{
    if (!value.isValid()) {
        DBFWriteNULLAttribute(dbf, record, field);
    } else if (value.typeId() == QMetaType::Bool) {
        DBFWriteLogicalAttribute(dbf, record, field, value.toBool() ? 'T' : 'F');
    } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
        DBFWriteIntegerAttribute(dbf, record, field, value.toInt());
    } else if (value.typeId() == QMetaType::Double) {
        DBFWriteDoubleAttribute(dbf, record, field, value.toDouble());
    } else if (DBFGetNativeFieldType(dbf, field) == 'D') {
        // shapelib formats date fields as numbers; a date is written as its eight characters.
        QByteArray date = value.toString().toLatin1();
        DBFWriteAttributeDirectly(dbf, record, field, date.data());
    } else if (value.typeId() == QMetaType::QByteArray) {
        // Into a number field the bytes go as they are, for numbers written as other programs do.
        const char type = DBFGetNativeFieldType(dbf, field);
        QByteArray bytes = value.toByteArray();
        // Only 'N' and 'F' fields take the bytes unformatted; in any other field, such as 'C',
        // they go through the string writer.
        if (type == 'N' || type == 'F')
            DBFWriteAttributeDirectly(dbf, record, field, bytes.data());
        else
            DBFWriteStringAttribute(dbf, record, field, bytes.constData());
    } else {
        // Any other type, QString included, is converted to text and written as its UTF-8 bytes.
        DBFWriteStringAttribute(dbf, record, field, value.toString().toUtf8().constData());
    }
}

} // namespace

// Record r of the file is rows[r]. A row shorter than the field list leaves its trailing fields
// unwritten. An empty rows list gives a file with a header and no records.
void writeDbf(const QString &path, const std::vector<FixtureField> &fields, const std::vector<QVariantList> &rows)
{
    DBFHandle dbf = DBFCreate(QFile::encodeName(path).constData());
    // ASSERT_NE returns from this void function on failure, so nothing is written through a null
    // handle; the path is streamed to name the file in the failure message.
    ASSERT_NE(dbf, nullptr) << path.toStdString();
    for (const FixtureField &field : fields) {
        // An FTDate field goes in as native type 'D' with width 8, whatever width the FixtureField
        // carries; other types use their own width and decimals.
        if (field.type == FTDate)
            DBFAddNativeFieldType(dbf, field.name, 'D', 8, 0);
        else
            DBFAddField(dbf, field.name, field.type, field.width, field.decimals);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int f = 0; f < int(rows[r].size()); ++f)
            writeValue(dbf, int(r), f, rows[r][f]);
    }
    DBFClose(dbf);
}

void appendDbfRecord(const QString &path, const QVariantList &values)
{
    DBFHandle dbf = DBFOpen(QFile::encodeName(path).constData(), "r+b");
    ASSERT_NE(dbf, nullptr);
    // The record count is the index one past the last record, so writing there makes shapelib
    // append a new record.
    const int record = DBFGetRecordCount(dbf);
    for (int f = 0; f < int(values.size()); ++f)
        writeValue(dbf, record, f, values[f]);
    DBFClose(dbf);
}

void deleteDbfRecord(const QString &path, int record)
{
    DBFHandle dbf = DBFOpen(QFile::encodeName(path).constData(), "r+b");
    ASSERT_NE(dbf, nullptr);
    // Deletion only sets the record's deletion flag; the record stays in the file and keeps its
    // index, so later record numbers do not shift.
    DBFMarkRecordDeleted(dbf, record, 1);
    DBFClose(dbf);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Truncate makes a rewrite replace all previous content, which the text-table test relies on
    // when it writes a shorter file over a longer one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace korvis::test

#include "platform/engine/attachedsource.h"

#include "platform/data/dbasetable.h"
#include "platform/data/folderlock.h"
#include "platform/data/folderread.h"

#include <QFileInfo>

namespace korvis::engine::attached {

namespace {

QString declaredType(const data::DbaseField &field)
{
    switch (field.kind) {
    case data::DbaseKind::Integer:
        return kIntegerType;
    case data::DbaseKind::Double:
        return kDoubleType;
    case data::DbaseKind::Date:
        return QStringLiteral("DATE");
    case data::DbaseKind::Boolean:
        return QStringLiteral("BOOLEAN");
    case data::DbaseKind::Text:
        break;
    }
    return field.nativeType == 'C' ? QStringLiteral("TEXT(%1) COLLATE NOCASE").arg(field.width) : kTextType;
}

Cell cellOf(const data::DbaseTable &file, int record, int field)
{
    if (file.fields()[std::size_t(field)].kind == data::DbaseKind::Text) {
        QByteArray text = file.textUtf8(record, field);
        return text.isNull() ? Cell() : Cell::ofText(std::move(text));
    }
    const data::DbaseValue value = file.value(record, field);
    switch (value.type) {
    case data::DbaseValue::Type::Integer:
    case data::DbaseValue::Type::Boolean:
        return Cell::ofInteger(value.integer);
    case data::DbaseValue::Type::Double:
        return Cell::ofReal(value.real);
    case data::DbaseValue::Type::Date:
        return Cell::ofText(value.date.toString(Qt::ISODate).toUtf8());
    case data::DbaseValue::Type::Text:
        return Cell::ofText(value.text.toUtf8());
    case data::DbaseValue::Type::Null:
        break;
    }
    return {};
}

/// Reads the table whole under its folder's shared lock, so that a program changing the folder's
/// data sets together (which holds the lock exclusively) is never read half-way through, and after
/// a journal such a change left is rolled back (or found to be left as it is), as the data sets
/// beside the table are read. A folder that cannot be locked at all is read without the lock; only
/// a change that outlasts the wait refuses.
bool openWhole(data::DbaseTable &file, const QString &path, QString *error)
{
    const data::FolderRead read(QFileInfo(path).absolutePath(), data::FolderLock::kReadWaitMs);
    if (!read.error().isEmpty()) {
        *error = read.error();
        return false;
    }
    return file.open(path, error);
}

} // namespace

bool readDbaseSchema(const QString &path, int maxColumns, std::vector<ColumnDef> &columns, double &rows,
                     QString *error)
{
    data::DbaseTable file;
    if (!openWhole(file, path, error))
        return false;
    if (file.fields().empty()) {
        *error = QStringLiteral("The dBASE table '%1' has no fields").arg(path);
        return false;
    }
    if (int(file.fields().size()) > maxColumns) {
        *error = QStringLiteral("The dBASE table '%1' has %2 fields, more than the %3 a table may have")
                     .arg(path)
                     .arg(file.fields().size())
                     .arg(maxColumns);
        return false;
    }
    columns.clear();
    for (const data::DbaseField &field : file.fields())
        columns.push_back({field.name, declaredType(field)});
    rows = file.recordCount();
    return true;
}

bool loadDbase(const QString &path, const std::vector<ColumnDef> &columns, LoadedTable &table, QString *error)
{
    data::DbaseTable file;
    if (!openWhole(file, path, error))
        return false;
    // Columns are found by name each time: the file may have been rewritten with its fields in
    // another order since the table was attached.
    std::vector<int> fieldOfColumn;
    fieldOfColumn.reserve(columns.size());
    for (const ColumnDef &column : columns) {
        const int found = file.fieldIndex(column.name);
        if (found < 0) {
            *error = QStringLiteral("The dBASE table '%1' has no field '%2' any more").arg(path, column.name);
            return false;
        }
        fieldOfColumn.push_back(found);
    }
    table.rows.clear();
    table.rowids.clear();
    table.rows.reserve(std::size_t(file.recordCount()));
    table.rowids.reserve(std::size_t(file.recordCount()));
    for (int record = 0; record < file.recordCount(); ++record) {
        if (file.isDeleted(record))
            continue;
        Row row;
        row.reserve(fieldOfColumn.size());
        for (int field : fieldOfColumn)
            row.push_back(cellOf(file, record, field));
        table.rows.push_back(std::move(row));
        table.rowids.push_back(record + 1);
    }
    return true;
}

} // namespace korvis::engine::attached

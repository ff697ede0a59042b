/*
 * Reads a comma-delimited text file as an attached table. readTextFile loads the whole file and
 * parseDelimited splits it into records of fields, each of which remembers whether it was quoted.
 * The first record is the header, which textColumnNames turns into names that are unique without
 * regard to case. readTextSchema infers each column's type from the data lines. loadText matches a
 * stored column list against the current header by name and turns each line into a row. Each call
 * reads the file afresh, so a changed file shows on the next load.
 */
#include "platform/engine/attachedsource.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace korvis::engine::attached {

namespace {

struct TextField
{
    QByteArray value;
    // Separates a quoted empty value, which is kept as text, from an absent one, which loads as an
    // empty cell and has no say in a column's type.
    bool quoted = false;
};
using TextRecord = std::vector<TextField>;

/// Splits delimited text into records of fields. Quoted values may hold commas, quotes (doubled)
/// and line breaks. Blank lines are skipped.
bool parseDelimited(const QByteArray &data, const QString &path, std::vector<TextRecord> &records, QString *error)
{
    // Skips those three bytes when the data starts with them. Line numbers count from 1 and are
    // used only for error messages.
    qsizetype i = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const qsizetype n = data.size();
    int line = 1;
    const auto atLineEnd = [&](qsizetype k) { return k >= n || data[k] == '\r' || data[k] == '\n'; };
    // Takes one line end of any form (\r\n, \n or a lone \r) and counts it as a single line.
    const auto skipLineEnd = [&] {
        if (i < n && data[i] == '\r')
            ++i;
        if (i < n && data[i] == '\n')
            ++i;
        ++line;
    };
    while (i < n) {
        // Only a line that is completely empty is skipped. A line holding only blanks yields a
        // record with one empty field.
        if (data[i] == '\r' || data[i] == '\n') {
            skipLineEnd();
            continue;
        }
        TextRecord record;
        for (;;) {
            // Blanks before a field are dropped, so a quote that follows them still opens a quoted
            // value.
            while (i < n && (data[i] == ' ' || data[i] == '\t'))
                ++i;
            TextField field;
            if (i < n && data[i] == '"') {
                field.quoted = true;
                const int startLine = line;
                ++i;
                bool closed = false;
                while (i < n) {
                    const char c = data[i++];
                    if (c == '"') {
                        // A doubled quote inside a quoted value is one literal quote, and any
                        // other quote closes the value. Line breaks inside stay in the value and
                        // are counted.
                        if (i < n && data[i] == '"') {
                            field.value += '"';
                            ++i;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    if (c == '\n')
                        ++line;
                    field.value += c;
                }
                if (!closed) {
                    *error = QStringLiteral("The text table '%1' is damaged: the quote opened on line %2 is never closed")
                                 .arg(path, QString::number(startLine));
                    return false;
                }
                // Anything between the closing quote and the next comma is kept, blanks aside.
                const qsizetype restBegin = i;
                while (i < n && data[i] != ',' && !atLineEnd(i))
                    ++i;
                // Example: the text "x""y" z followed by a comma gives x"yz, that is, the doubled
                // quote plus the trimmed rest joined on.
                field.value += trimmed(QByteArrayView(data).sliced(restBegin, i - restBegin)).toByteArray();
            } else {
                const qsizetype begin = i;
                while (i < n && data[i] != ',' && !atLineEnd(i))
                    ++i;
                field.value = trimmed(QByteArrayView(data).sliced(begin, i - begin)).toByteArray();
            }
            record.push_back(std::move(field));
            // A comma is always followed by another field, so a line ending in a comma has a
            // trailing empty field.
            if (i < n && data[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        records.push_back(std::move(record));
        // A record ends at a line end. At the end of the data there is nothing left to skip.
        if (i < n)
            skipLineEnd();
    }
    return true;
}

bool readTextFile(const QString &path, std::vector<TextRecord> &records, QString *error)
{
    QFile file(path);
    if (!file.exists()) {
        *error = QStringLiteral("The text table '%1' was not found").arg(path);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The text table '%1' could not be opened: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    if (!parseDelimited(data, path, records, error))
        return false;
    // An empty file, or one holding only line ends, yields no records and so no header.
    if (records.empty()) {
        *error = QStringLiteral("The text table '%1' has no header line").arg(path);
        return false;
    }
    return true;
}

/// The column names of a header line. A name that is missing, or taken already by an earlier
/// column (without regard to case), becomes F and its position (F1, F2, …); when that is taken too
/// (a header "F2,"), a suffix makes it free. Names as written are reserved first, so a made name
/// never takes one that a later column states. Linear in the number of columns.
QStringList textColumnNames(const TextRecord &header)
{
    QStringList names;
    names.reserve(qsizetype(header.size()));
    QSet<QString> taken;
    taken.reserve(qsizetype(header.size()) * 2);
    std::vector<bool> needsName(header.size(), false);
    // The first pass reserves every usable written name, so the names made in the second pass
    // avoid all of them.
    for (std::size_t i = 0; i < header.size(); ++i) {
        const QString name = toQString(header[i].value);
        const QString folded = name.toCaseFolded();
        if (name.isEmpty() || taken.contains(folded)) {
            needsName[i] = true;
            names << QString();
            continue;
        }
        taken.insert(folded);
        names << name;
    }
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (!needsName[i])
            continue;
        const QString positional = QStringLiteral("F%1").arg(i + 1);
        QString name = positional;
        // Example: header F2,,x,X. The second field is empty and X repeats x, so they become F2_2
        // (F2 is taken) and F4, giving F2, F2_2, x, F4.
        for (int suffix = 2; taken.contains(name.toCaseFolded()); ++suffix)
            name = positional + u'_' + QString::number(suffix);
        taken.insert(name.toCaseFolded());
        names[qsizetype(i)] = name;
    }
    return names;
}

} // namespace

bool readTextSchema(const QString &path, int maxColumns, std::vector<ColumnDef> &columns, double &rows,
                    QString *error)
{
    std::vector<TextRecord> records;
    if (!readTextFile(path, records, error))
        return false;
    // The header alone sets the column count. Fields beyond it on data lines are ignored below.
    if (records.front().size() > std::size_t(maxColumns)) {
        *error = QStringLiteral("The text table '%1' has %2 columns, more than the %3 a table may have")
                     .arg(path)
                     .arg(records.front().size())
                     .arg(maxColumns);
        return false;
    }
    const QStringList names = textColumnNames(records.front());
    const std::size_t count = std::size_t(names.size());
    // Row by row over the values present only, so a long header over many short lines costs what
    // the file holds.
    std::vector<char> numeric(count, 1);
    std::vector<char> whole(count, 1);
    // Starts at 1 to skip the header. A column is no longer checked once it is known to be text.
    for (std::size_t r = 1; r < records.size(); ++r) {
        const TextRecord &record = records[r];
        for (std::size_t c = 0; c < count && c < record.size(); ++c) {
            if (!numeric[c])
                continue;
            const TextField &field = record[c];
            // Unquoted empty values say nothing about the type, so a column holding only these
            // stays numeric and whole and becomes integer.
            if (!field.quoted && field.value.isEmpty())
                continue;
            bool valueWhole = false;
            // Any quoted value makes the column text, even quoted digits.
            if (field.quoted || !isNumber(field.value, &valueWhole)) {
                numeric[c] = 0;
                continue;
            }
            // A column stops being whole when isNumber finds a value that is not whole, or when
            // numberCell does not make an Integer of it.
            if (!valueWhole || numberCell(field.value, true).type != Cell::Type::Integer)
                whole[c] = 0;
        }
    }
    columns.clear();
    columns.reserve(count);
    for (std::size_t c = 0; c < count; ++c)
        columns.push_back({names[qsizetype(c)], !numeric[c] ? kTextType : whole[c] ? kIntegerType : kDoubleType});
    // The header is not a row. readTextFile guarantees that at least the header record exists.
    rows = double(records.size() - 1);
    return true;
}

bool loadText(const QString &path, const std::vector<ColumnDef> &columns, LoadedTable &table, QString *error)
{
    std::vector<TextRecord> records;
    if (!readTextFile(path, records, error))
        return false;
    const QStringList names = textColumnNames(records.front());
    QHash<QString, qsizetype> exact;
    QHash<QString, qsizetype> folded;
    // Walking backward lets the first column win any key that two names share. A stored name is
    // matched exactly first, then without regard to case.
    for (qsizetype k = names.size(); k-- > 0;) {
        exact.insert(names[k], k);
        folded.insert(names[k].toCaseFolded(), k);
    }
    std::vector<qsizetype> fieldOfColumn;
    fieldOfColumn.reserve(columns.size());
    for (const ColumnDef &column : columns) {
        const qsizetype index = exact.value(column.name, folded.value(column.name.toCaseFolded(), -1));
        // A stored column whose name the header no longer gives fails the whole load rather than
        // reading data from another field.
        if (index < 0) {
            *error = QStringLiteral("The text table '%1' has no column '%2' any more").arg(path, column.name);
            return false;
        }
        fieldOfColumn.push_back(index);
    }
    bool inOrder = true;
    // inOrder holds when, for every c, column c reads field c, which is the case for an unchanged
    // header.
    for (std::size_t c = 0; c < fieldOfColumn.size(); ++c)
        inOrder = inOrder && fieldOfColumn[c] == qsizetype(c);
    table.rows.clear();
    table.rowids.clear();
    table.rows.reserve(records.size() - 1);
    for (std::size_t r = 1; r < records.size(); ++r) {
        const TextRecord &record = records[r];
        // A row holds the cells up to the last column its line gives; the module reads the rest as
        // Null, so short lines under a long header take no room.
        std::size_t width = 0;
        if (inOrder) {
            width = std::min(columns.size(), record.size());
        } else {
            // Otherwise the width reaches the last stored column whose field this line has.
            // Earlier columns whose fields are missing get empty cells.
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (std::size_t(fieldOfColumn[c]) < record.size())
                    width = c + 1;
            }
        }
        Row row;
        row.reserve(width);
        for (std::size_t c = 0; c < width; ++c) {
            const qsizetype index = fieldOfColumn[c];
            if (std::size_t(index) >= record.size()) {
                row.emplace_back();
                continue;
            }
            const TextField &field = record[std::size_t(index)];
            // An unquoted empty value becomes an empty cell. A numeric column takes numbers as
            // numbers and keeps any other value as text, and a text column keeps everything as
            // text.
            if (!field.quoted && field.value.isEmpty()) {
                row.emplace_back();
            } else if (!field.quoted && columns[c].declaredType != kTextType && isNumber(field.value)) {
                row.push_back(numberCell(field.value, columns[c].declaredType == kIntegerType));
            } else {
                row.push_back(Cell::ofText(toUtf8(field.value)));
            }
        }
        table.rows.push_back(std::move(row));
        // The rowid is the record's position after the header, counting only records and not
        // skipped blank lines, so it repeats for an unchanged file.
        table.rowids.push_back(sqlite3_int64(r));
    }
    return true;
}

} // namespace korvis::engine::attached

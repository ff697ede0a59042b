#include "platform/engine/attachedsource.h"

#include "platform/data/dbasetable.h"

#include <QDir>
#include <QFileInfo>

#include <charconv>

namespace korvis::engine::attached {

QByteArray toUtf8(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return bytes.toByteArray();
    return QString::fromLatin1(bytes).toUtf8();
}

QString toQString(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

QByteArrayView trimmed(QByteArrayView v)
{
    qsizetype begin = 0;
    qsizetype end = v.size();
    while (begin < end && (v[begin] == ' ' || v[begin] == '\t' || v[begin] == '\0'))
        ++begin;
    while (end > begin && (v[end - 1] == ' ' || v[end - 1] == '\t' || v[end - 1] == '\0'))
        --end;
    return v.sliced(begin, end - begin);
}

/// True when `v` is a decimal number as the text driver accepts one: sign, digits with an optional
/// point (a digit on at least one side), optional exponent. Sets `isWhole` when it has neither a
/// point nor an exponent.
bool isNumber(QByteArrayView v, bool *isWhole)
{
    return data::DbaseTable::isDecimalNumber(v, isWhole);
}

/// Parses a number already checked by isNumber(), in the C locale whatever the process locale is.
Cell numberCell(QByteArrayView v, bool preferInteger)
{
    if (!v.isEmpty() && v.front() == '+')
        v = v.sliced(1);
    const char *begin = v.data();
    const char *end = begin + v.size();
    if (preferInteger) {
        qint64 integer = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, integer);
        if (ec == std::errc() && ptr == end)
            return Cell::ofInteger(integer);
    }
    double real = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, real);
    if (ec == std::errc() && ptr == end)
        return Cell::ofReal(real);
    return {};
}

/// The file `name` of `folder`, the folder taken from the current directory when relative. When no
/// file of that exact name exists, one whose name differs only in letter case is taken, as the
/// original drivers on case-blind file systems would find it.
QString resolveFile(const QString &folder, const QString &name)
{
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QString exact = QDir::cleanPath(dir.absoluteFilePath(name));
    if (QFileInfo::exists(exact) || name.contains(u'/'))
        return exact;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return QDir::cleanPath(dir.absoluteFilePath(entry));
    }
    return exact;
}

QString dbaseFileName(const QString &baseName)
{
    if (baseName.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive))
        return baseName;
    return baseName + QStringLiteral(".dbf");
}

} // namespace korvis::engine::attached

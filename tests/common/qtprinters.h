#pragma once

#include <QString>
#include <QVariant>
#include <ostream>

// Readable Qt values in GoogleTest failure messages; line ends shown as \r and \n.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    QString shown = s;
    shown.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    *os << '"' << shown.toStdString() << '"';
}
inline void PrintTo(const QVariant &v, std::ostream *os)
{
    if (v.isNull())
        *os << "Null";
    else
        *os << v.typeName() << '(' << v.toString().toStdString() << ')';
}
QT_END_NAMESPACE

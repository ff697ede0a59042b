/*
 * Wraps a value in a quote character and doubles each quote inside it, so text and names can be
 * put into SQL; quoteQualified splits at the first dot to quote schema and table apart.
 */
#include "sqlquote.h"

namespace korvis::engine {

namespace {
QString quoteWith(QStringView value, QChar quote)
{
    QString out;
    out.reserve(value.size() + 2);
    out += quote;
    for (QChar c : value) {
        out += c;
        // Doubling the quote keeps it from ending the literal: with ' as the quote, O'Brien
        // becomes 'O''Brien'.
        if (c == quote)
            out += quote;
    }
    out += quote;
    return out;
}
} // namespace

QString quoteSqlText(QStringView value)
{
    return quoteWith(value, QLatin1Char('\''));
}

QString quoteSqlIdentifier(QStringView name)
{
    return quoteWith(name, QLatin1Char('"'));
}

QString quoteQualified(const QString &name)
{
    const int dot = name.indexOf(QLatin1Char('.'));
    // A leading dot or no dot quotes the whole name; "a.b.c" becomes "a"."b.c".
    if (dot > 0)
        return quoteSqlIdentifier(name.left(dot)) + QLatin1Char('.') + quoteSqlIdentifier(name.mid(dot + 1));
    return quoteSqlIdentifier(name);
}

} // namespace korvis::engine

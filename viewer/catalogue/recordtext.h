#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace korvis::engine {
class Database;
class Recordset;
} // namespace korvis::engine

namespace korvis::viewer {

/// A catalogue value as the browsers and printouts write it: numbers in the C locale, texts as
/// stored. A Null gives the empty text.
QString recordValueText(const QVariant &value);

/// True for a value that is not Null.
inline bool isPresent(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

/// A value as an SQL literal: a number as the browsers write it, anything else as a quoted text, so
/// a stray text in a numeric column can never change the statement.
QString catalogueSqlLiteral(const QVariant &value);

/// Indent of the second and later spatial references, under the first one.
inline QString referenceIndent()
{
    return QString(30, QLatin1Char(' '));
}

/// Adds \a line and a CR LF to the text a browser box holds and returns what the box shows: the
/// held text with plain line ends and without the last one.
QString appendHeldLine(QString &held, const QString &line);

/// Which window's labels the contact lines carry; the eight-record browser spells one of them
/// "Adress: ".
enum class ContactLabels { SingleBrowser, MultiBrowser };

/// Looks the contact address with the `con_id` \a adWk up in `addsort` and returns its shown
/// columns as labelled lines, each ending with CR LF (a Null column adds no line, an empty text its
/// label alone). The first row counts when several share the id; none when no row has it.
std::optional<QString> contactAddressLines(engine::Database &database, const QVariant &adWk, ContactLabels labels);

/// The short summary of the record under \a records' cursor that the selection printouts use:
/// title, author, role, affiliation, edition, journal title and citation id, each present value as
/// a labelled line ending with CR LF. Empty when all seven are Null.
QString recordSummary(engine::Recordset &records);

} // namespace korvis::viewer

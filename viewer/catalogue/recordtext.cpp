/*
 * Turns catalogue values into the text the browsers and printouts show and into SQL literals, and
 * builds the labelled contact and summary lines from fixed column tables. recordValueText is the
 * base the others build on: catalogueSqlLiteral passes numbers through it and quotes everything
 * else. The two line builders walk their table in order, skip Null columns and end each line with
 * CR LF.
 */
#include "recordtext.h"

#include "platform/engine/database.h"
#include "platform/engine/recordset.h"
#include "platform/engine/sqlquote.h"
#include "platform/common/lineend.h"

#include <QLocale>

namespace korvis::viewer {

namespace {

// A column name paired with the label printed before its value; both tables below use it.
struct ContactColumn
{
    const char *column;
    const char *label;
};

// The shown columns of an address, in the order they are written; con_id and tdd_tel stay hidden.
constexpr ContactColumn kContactColumns[] = {
    {"cont_pe", "Contact Person: "},   {"cont_po", "Contact Position: "}, {"cont_so", "Contact Source: "},
    {"cont_or", "Contact Organization: "}, {"address", "Address: "},  {"city", "City: "},
    {"prov_state", "Province/State: "}, {"post_code", "Postal Code: "}, {"country", "Country: "},
    {"voice_tel", "Telephone: "},     {"fax_tel", "Fax: "},             {"email", "Email: "},
    {"cont_ins", "Contact Instructions: "}, {"hours", "Hours: "},
};

// The summary columns, written in this order by recordSummary.
constexpr ContactColumn kSummaryFields[] = {
    {"Titl", "Title: "},     {"Auth", "Author: "},          {"AuRo", "Author Role: "}, {"Affl", "Affiliation: "},
    {"Edition", "Edition: "}, {"Titlj", "Title Journal: "}, {"CiId", "Citation ID: "},
};

} // namespace

// Null gives the empty text. Doubles and floats are written in the C locale with up to 15
// significant digits, so 2.5 becomes "2.5" whatever the user's decimal mark. Booleans become
// "True" or "False".
QString recordValueText(const QVariant &value)
{
    if (!isPresent(value))
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QLocale::c().toString(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

// Integer and floating types go into the statement unquoted, written as recordValueText writes
// them. Every other type is quoted as its toString text.
QString catalogueSqlLiteral(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return recordValueText(value);
    default:
        return engine::quoteSqlText(value.toString());
    }
}

// For example, with held "a\r\n" and line "b", held becomes "a\r\nb\r\n" and the result is "a\nb".
QString appendHeldLine(QString &held, const QString &line)
{
    held += line + kCrLf;
    QString shown = held;
    shown.replace(kCrLf, QStringLiteral("\n"));
    if (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    return shown;
}

std::optional<QString> contactAddressLines(engine::Database &database, const QVariant &adWk, ContactLabels labels)
{
    // The id is quoted by the one helper, so a stray quote in it cannot change the statement.
    const auto rows = database.OpenRecordset(QStringLiteral("SELECT * FROM addsort WHERE addsort.con_id = ")
                                                 + engine::quoteSqlText(recordValueText(adWk)),
                                             engine::dbOpenSnapshot);
    // Any record count other than exactly one gives no lines.
    if (rows->RecordCount() != 1)
        return std::nullopt;
    QString text;
    for (const ContactColumn &c : kContactColumns) {
        const QVariant value = rows->Fields(QLatin1String(c.column)).Value();
        if (!isPresent(value))
            continue;
        QString label = QLatin1String(c.label);
        // Only the eight-record browser gets the "Adress: " spelling.
        if (labels == ContactLabels::MultiBrowser && label == QLatin1String("Address: "))
            label = QStringLiteral("Adress: ");
        // A present but empty text still writes its label.
        text += label + recordValueText(value) + kCrLf;
    }
    return text;
}

// Reads the record under the cursor and does not move the cursor.
QString recordSummary(engine::Recordset &records)
{
    QString text;
    for (const ContactColumn &f : kSummaryFields) {
        const QVariant value = records.Fields(QLatin1String(f.column)).Value();
        if (isPresent(value))
            text += QLatin1String(f.label) + recordValueText(value) + kCrLf;
    }
    return text;
}

} // namespace korvis::viewer

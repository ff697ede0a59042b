/*
 * Helpers for entering records. They clear the shared pick results, find the next free ids, split
 * a link into entry and category, and list, join and place text values with case-insensitive
 * ordering.
 */
#include "update/entry/entryrules.h"

#include "update/entry/pickresults.h"

#include <algorithm>

namespace korvis::update {

void resetPickResults()
{
    PickedValue.clear();
    PickedCode = 0;
    PickedCodeChosen = false;
    PickListIds.clear();
}

// Only ids of exactly six characters count: a letter matching case-insensitively followed by five
// digits. For letter a with ids "a00007", "A00012", "A1234", the result is "A00013". With no match
// the result is "A00001", and at the ceiling it is nullopt.
std::optional<QString> nextCatalogueId(const QStringList &storedIds, QChar letter)
{
    const QChar upper = letter.toUpper();
    int highest = 0;
    for (const QString &id : storedIds) {
        if (id.size() != 6 || id[0].toUpper() != upper)
            continue;
        bool digits = true;
        for (int i = 1; i < 6; ++i)
            digits = digits && id[i] >= QLatin1Char('0') && id[i] <= QLatin1Char('9');
        if (digits)
            highest = std::max(highest, id.mid(1).toInt());
    }
    if (highest >= kMaxCatalogueNumber)
        return std::nullopt;
    return QString(upper) + QStringLiteral("%1").arg(highest + 1, 5, 10, QLatin1Char('0'));
}

// Null and non-numeric values are skipped, and the rest are trimmed first. For example, " 41 ",
// "x" and 7 give 42, and an empty list gives 1.
qint64 nextNumericId(const QVariantList &storedIds)
{
    qint64 highest = 0;
    for (const QVariant &value : storedIds) {
        if (!value.isValid() || value.isNull())
            continue;
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            highest = std::max(highest, number);
    }
    return highest + 1;
}

// The split is at the last underscore, so "river_bend_3" gives "river_bend" and 3. A suffix that
// is not a number gives category 0 but still cuts the entry.
LinkParts splitLink(const QString &link)
{
    const int at = link.lastIndexOf(QLatin1Char('_'));
    if (at < 0)
        return {link, 0};
    bool ok = false;
    const int category = link.mid(at + 1).toInt(&ok);
    return {link.left(at), ok ? category : 0};
}

QString placeTypeCode(const QString &link, const QStringList &captions)
{
    const LinkParts parts = splitLink(link);
    // The category is 1-based into captions. Out of range, the caption is empty and the result
    // starts with ": ".
    const QString caption = parts.category >= 1 && parts.category <= captions.size()
        ? captions[parts.category - 1] : QString();
    return caption + QStringLiteral(": ") + parts.entry.toUpper();
}

QStringList distinctValues(const QVariantList &values)
{
    QStringList texts;
    for (const QVariant &value : values) {
        if (value.isValid() && !value.isNull())
            texts << value.toString();
    }
    // The stable sort keeps input order among case-insensitive equals, so the first spelling met
    // survives; "b", "A", "a", "B" lists "A", "b".
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList listed;
    QString last;
    for (const QString &text : texts) {
        if (text.toUpper() != last.toUpper()) {
            listed << text;
            last = text;
        }
    }
    return listed;
}

QString joinedParts(const QVariantList &parts)
{
    QStringList present;
    for (const QVariant &part : parts) {
        if (part.isValid() && !part.isNull() && !part.toString().isEmpty())
            present << part.toString();
    }
    return present.join(QStringLiteral(" - "));
}

QString joinKeywords(const QStringList &selected)
{
    return selected.join(QLatin1Char('/'));
}

int sortedPosition(const QStringList &rows, const QString &text)
{
    // Rows must already be sorted case-insensitively. The position falls after any row equal to
    // text ignoring case: in "apple", "Bear", "cat", the text "bear" gives 2.
    const auto at = std::upper_bound(rows.begin(), rows.end(), text, [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return int(at - rows.begin());
}

} // namespace korvis::update

#pragma once

// The rules of the catalogue entry that need no window: the next catalogue id of a theme, the next
// numeric id of a table, the place type code of a reference and the picker list texts.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace korvis::update {

/// The highest number a catalogue id can hold: one letter and five digits.
inline constexpr int kMaxCatalogueNumber = 99999;

/// The next catalogue id of `letter` among `storedIds`: 1 + the highest number of the ids made of
/// that letter (either case) and exactly five digits, written as the capital letter and five digits.
/// Other ids are ignored; with none the first id is letter + "00001". Empty when the next number
/// would pass 99999.
std::optional<QString> nextCatalogueId(const QStringList &storedIds, QChar letter);

/// 1 + the highest of the values that read as a whole number (text or number; Null and anything
/// else ignored), 1 when there is none. Ids stored as text compare as numbers here, so "10" counts
/// above "9".
qint64 nextNumericId(const QVariantList &storedIds);

/// A reference link split at its last "_": the entry name and the category number (0 when the
/// text after the "_" is not a number, or there is no "_").
struct LinkParts
{
    QString entry;
    int category = 0;
};
LinkParts splitLink(const QString &link);

/// The place type code of a link: the category's caption, ": " and the entry name in capitals.
/// `captions` holds the category captions in category order (category 1 first); a category outside
/// it has an empty caption.
QString placeTypeCode(const QString &link, const QStringList &captions);

/// The distinct-value list of a column: the values in the column's order (letters without regard
/// to case), Nulls skipped, and of each run of values equal but for case only the first; empty
/// values are never listed.
QStringList distinctValues(const QVariantList &values);

/// The non-empty parts (Nulls and empty texts skipped) joined by " - ".
QString joinedParts(const QVariantList &parts);

/// The selected keywords joined by "/" in list order.
QString joinKeywords(const QStringList &selected);

/// The position at which a text takes its place in a list kept in ascending order of text, letters
/// without regard to case (after any equal texts).
int sortedPosition(const QStringList &rows, const QString &text);

} // namespace korvis::update

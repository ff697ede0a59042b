#pragma once

// The criteria lines of a text query: the catalogue's queryable fields, the form of one line in
// the query form and in the readable form, and the editing of the line lists.

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace korvis::viewer {

/// One entry of the query builder's catalogue field list: its list text and the column it queries.
struct CatalogueField
{
    const char *listText;
    const char *code;
};

/// The 26 catalogue fields in list order; entry 6 ("Spatial Reference") queries the reference table.
extern const std::array<CatalogueField, 26> kCatalogueFields;

/// The code of the spatial-reference entry; a criterion on it becomes a list of citation ids.
inline constexpr const char *kSpatialReferenceCode = "placetypecode";

/// The operators of a criterion, in list order.
QStringList criteriaOperators();

/// Field type codes of the database engine that a criterion tells apart.
namespace CriteriaType {
inline constexpr int YesNo = 1;
inline constexpr int Long = 4;
inline constexpr int Double = 7;
inline constexpr int DateTime = 8;
inline constexpr int Text = 10;
inline constexpr int Memo = 12;
} // namespace CriteriaType

/// The engine type code a layer field of the given map type code is queried as (0: not queryable).
int layerFieldTypeCode(int mapFieldType);

/// How a field's value is written into a criterion.
enum class CriterionKind { Numeric, Quoted, Unsupported };

/// The kind of a criterion on a field with the given engine type code.
CriterionKind criterionKind(int typeCode);

/// A value as the user meant it: surrounding blanks dropped, and one pair of matching quotes
/// (' or ") around the whole value taken as delimiters and dropped. Quotes inside are kept.
QString cleanCriterionValue(const QString &typed);

/// True when \a value is a number in the C locale (what a numeric criterion accepts).
bool isCriterionNumber(const QString &value);

/// One criterion line in both forms, without its connector.
struct CriterionLine
{
    QString sql;       ///< the form the query run uses
    QString readable;  ///< the form the user reads
    bool operator==(const CriterionLine &) const = default;
};

/// Builds the criterion `field operator value` in both forms. A quoted value goes through
/// \a quote (the one quoting helper of the SQL or expression language the target uses); a numeric
/// value must be a number. Returns nothing for a value that is not a number or an unsupported kind.
std::optional<CriterionLine> makeCriterionLine(CriterionKind kind, const QString &field, const QString &listText,
                                              const QString &op, const QString &value,
                                              const std::function<QString(const QString &)> &quote);

/// The query form of a spatial-reference criterion: "Ciid IN (" and the quoted ids, comma-separated.
QString spatialCriterionSql(const QStringList &citationIds);

/// \a box with one more line: CR LF and \a connector before it unless the box is empty.
QString appendCriteriaLine(const QString &box, const QString &connector, const QString &line);

/// \a box without its last line (lines end at CR LF; a trailing break makes an empty last line).
/// A box of one line becomes empty; an empty box stays empty.
QString removeLastCriteriaLine(const QString &box);

} // namespace korvis::viewer

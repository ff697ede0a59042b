/*
 * Builds the parts of a catalogue text query: the fixed list of queryable fields and operators,
 * the mapping from field types to how a value is written, and one criterion line in both its SQL
 * and readable forms. makeCriterionLine takes the kind that criterionKind derives from an engine
 * type code, and layerFieldTypeCode yields that code for a layer field. The finished lines are
 * collected in a box of CR LF separated lines by appendCriteriaLine and removeLastCriteriaLine.
 */
#include "viewer/catalogue/criteria.h"

#include "platform/engine/sqlquote.h"

#include <QLocale>

#include <cmath>

namespace korvis::viewer {

// The size 26 must match the entry count. Fewer initialisers would leave the trailing entries as
// null pointers without any error, so adding a field means raising the count in the declaration
// and here.
const std::array<CatalogueField, 26> kCatalogueFields = {{
    {"Author", "auth"},
    {"Author Role", "AuRo"},
    {"Affiliation", "Affl"},
    {"Title", "Titl"},
    {"Abstract", "Abst"},
    {"Theme Keywords", "Desc"},
    {"Spatial Reference", kSpatialReferenceCode},
    {"Citation ID", "CiID"},
    {"Database Entry Date", "MdDt"},
    {"Legal Restrictions", "Cons"},
    {"Journal Title", "Titlj"},
    {"Edition", "Edition"},
    {"Publisher Location", "PLPu"},
    {"Publisher", "Publ"},
    {"Date Published", "Date"},
    {"Copyright Date", "Copy"},
    {"Volume ID", "VoID"},
    {"Issue ID", "IsID"},
    {"Location In Work", "Loc"},
    {"Size", "Size"},
    {"Scale", "Scal"},
    {"Series Title", "SrTi"},
    {"Entity Type", "DcTy"},
    {"Larger Work Citation", "CoPh"},
    {"Contact Organization", "Aval"},
    {"Note", "Note"},
}};

QStringList criteriaOperators()
{
    // The operators come back in list order, so an index into the operator list maps back to the
    // same operator. "Like" is the one word operator.
    return {QStringLiteral("="),  QStringLiteral("<>"), QStringLiteral(">"),   QStringLiteral(">="),
            QStringLiteral("<"),  QStringLiteral("<="), QStringLiteral("Like")};
}

int layerFieldTypeCode(int mapFieldType)
{
    // Map codes other than 3, 5, 7, 8 and 11 give 0, which criterionKind treats as Unsupported.
    // For example, 5 gives CriteriaType::Double, which is 7.
    switch (mapFieldType) {
    case 3: return CriteriaType::Long;
    case 5: return CriteriaType::Double;
    case 7: return CriteriaType::DateTime;
    case 8: return CriteriaType::Text;
    case 11: return CriteriaType::YesNo;
    default: return 0;
    }
}

CriterionKind criterionKind(int typeCode)
{
    // YesNo and the 0 of a non-queryable layer field fall to Unsupported, so makeCriterionLine
    // gives nothing for them. DateTime and Memo values are quoted the same way as Text.
    switch (typeCode) {
    case CriteriaType::Long:
    case CriteriaType::Double:
        return CriterionKind::Numeric;
    case CriteriaType::Text:
    case CriteriaType::DateTime:
    case CriteriaType::Memo:
        return CriterionKind::Quoted;
    default:
        return CriterionKind::Unsupported;
    }
}

QString cleanCriterionValue(const QString &typed)
{
    QString value = typed.trimmed();
    // Both ends must hold the same quote. "  'abc'  " becomes abc, while 'abc" keeps both marks,
    // and a lone ' of size 1 is returned unchanged.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('\'') || first == QLatin1Char('"')) && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    return value;
}

bool isCriterionNumber(const QString &value)
{
    // Digit grouping is refused: "1,5" must not pass as 15.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double number = c.toDouble(value.trimmed(), &ok);
    return ok && std::isfinite(number);
}

std::optional<CriterionLine> makeCriterionLine(CriterionKind kind, const QString &field, const QString &listText,
                                              const QString &op, const QString &value,
                                              const std::function<QString(const QString &)> &quote)
{
    // The readable form keeps the value as typed. The SQL form uses the trimmed value for numbers
    // and the quote helper's output otherwise. For example, field Scal, list text Scale, operator
    // > and value " 100 " give sql "Scal > 100" and readable "Scale >  100 ".
    const QString readable = listText + QLatin1Char(' ') + op + QLatin1Char(' ') + value;
    switch (kind) {
    case CriterionKind::Numeric:
        if (!isCriterionNumber(value))
            return std::nullopt;
        return CriterionLine{field + QLatin1Char(' ') + op + QLatin1Char(' ') + value.trimmed(), readable};
    case CriterionKind::Quoted:
        return CriterionLine{field + QLatin1Char(' ') + op + QLatin1Char(' ') + quote(value), readable};
    case CriterionKind::Unsupported:
        break;
    }
    // Only Unsupported reaches this line; it also gives the function a return for an enum value
    // outside the three cases.
    return std::nullopt;
}

QString spatialCriterionSql(const QStringList &citationIds)
{
    QStringList quoted;
    quoted.reserve(citationIds.size());
    for (const QString &id : citationIds)
        quoted << engine::quoteSqlText(id);
    // Each id is quoted as SQL text before joining. An empty list gives "Ciid IN ()".
    return QStringLiteral("Ciid IN (") + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString appendCriteriaLine(const QString &box, const QString &connector, const QString &line)
{
    if (box.isEmpty())
        return line;
    // The connector follows the line break directly, so it must carry its own trailing blank. Box
    // "A = 1", connector "And " and line "B = 2" give A = 1, CR LF, then "And B = 2".
    return box + QStringLiteral("\r\n") + connector + line;
}

QString removeLastCriteriaLine(const QString &box)
{
    if (box.isEmpty())
        return box;
    // A line's connector starts that line, so removing the line also removes its connector. For
    // example, A = 1, CR LF, "And B = 2" splits into two items and leaves "A = 1".
    QStringList lines = box.split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace korvis::viewer

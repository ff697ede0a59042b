// Map expressions over a small data set. Checks: the filter of a whole layer agrees with matching
// each feature one by one, and the layer's search with both; and an expression agrees with its
// parts. An expression whose top level is an Or (or an And) of terms finds on every feature what
// its terms, each read alone, find joined by Or (by And); a term in parentheses is taken apart the
// same way. A term alone is read without the set lookups that gather the equalities of an Or chain,
// so those lookups are checked against the plain comparisons.
//
// A single comparison of a number field with a number, or of the text field with a text, either
// side first, is checked against SQLite: the same comparison, as written, over a table of the
// features' values (a Null value matching nothing, texts compared by their code units, as both
// do). SQLite's rules for letter case, dates and mixed types differ from the map's, so other
// comparisons are left to the checks above; the wildcard target checks `Like` against an
// independent reading.

#include "fuzz/fuzzcommon.h"

#include "platform/map/dataset.h"
#include "platform/map/expression.h"
#include "platform/map/featureset.h"
#include "platform/map/layer.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

#include <shapefil.h>
#include <sqlite3.h>

using namespace korvis;

namespace {

std::shared_ptr<map::DataSet> dataSet()
{
    static const std::shared_ptr<map::DataSet> data = [] {
        const QByteArray base = QFile::encodeName(QDir(fuzz::scratchDir()).filePath(QStringLiteral("parcels")));
        SHPHandle shp = SHPCreate(base.constData(), SHPT_POINT);
        DBFHandle dbf = DBFCreate((base + ".dbf").constData());
        DBFAddField(dbf, "NAME", FTString, 20, 0);
        DBFAddField(dbf, "CODE", FTInteger, 6, 0);
        DBFAddField(dbf, "AREA", FTDouble, 12, 3);
        DBFAddNativeFieldType(dbf, "BUILT", 'D', 8, 0);
        DBFAddNativeFieldType(dbf, "ACTIVE", 'L', 1, 0);
        const char *names[] = {"Alpha", "Beta", "gamma", "Delta's", "O'Hara", "", "caf\xe9", "100"};
        for (int i = 0; i < 8; ++i) {
            double x = i * 10, y = i * 5;
            SHPObject *o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
            SHPWriteObject(shp, -1, o);
            SHPDestroyObject(o);
            DBFWriteStringAttribute(dbf, i, 0, names[i]);
            if (i % 3)
                DBFWriteIntegerAttribute(dbf, i, 1, i * 10);
            else
                DBFWriteNULLAttribute(dbf, i, 1);
            DBFWriteDoubleAttribute(dbf, i, 2, i * 100.25 - 200);
            char date[9];
            std::snprintf(date, sizeof date, "19%02d0%d1%d", 90 + i, 1 + i % 9, i % 10);
            DBFWriteAttributeDirectly(dbf, i, 3, date);
            DBFWriteLogicalAttribute(dbf, i, 4, i % 2 ? 'T' : 'F');
        }
        SHPClose(shp);
        DBFClose(dbf);
        return map::DataSet::open(QString::fromLocal8Bit(base) + QStringLiteral(".shp"));
    }();
    return data;
}

/// The features' values of the fields a comparison is checked on, as an SQLite table `f`.
sqlite3 *referenceTable(const map::DataSet &set)
{
    static sqlite3 *db = [&set] {
        sqlite3 *made = fuzz::openRaw(QStringLiteral(":memory:"));
        bool ok = false;
        fuzz::rowsOf(made, QStringLiteral("CREATE TABLE f (i INTEGER, name TEXT, code REAL, area REAL, featureid REAL)"), {}, &ok);
        const int name = set.fieldIndex(QStringLiteral("NAME"));
        const int code = set.fieldIndex(QStringLiteral("CODE"));
        const int area = set.fieldIndex(QStringLiteral("AREA"));
        for (int i = 0; i < set.featureCount(); ++i) {
            const QVariant id = set.featureId(i) > 0 ? QVariant(double(set.featureId(i))) : QVariant();
            fuzz::rowsOf(made, QStringLiteral("INSERT INTO f VALUES (?1, ?2, ?3, ?4, ?5)"),
                         {qlonglong(i), set.isNull(i, name) ? QVariant() : QVariant(set.text(i, name)),
                          set.isNull(i, code) ? QVariant() : QVariant(set.number(i, code)),
                          set.isNull(i, area) ? QVariant() : QVariant(set.number(i, area)), id},
                         &ok);
            if (!ok)
                fuzz::fail("the reference table was refused", QString::number(i));
        }
        return made;
    }();
    return db;
}

/// Whether each feature matches `text` by SQLite, when `text` is one comparison of a number field
/// with a number or of NAME with a text (either side first); nothing otherwise.
std::optional<std::vector<bool>> byReference(const map::DataSet &set, const QString &text)
{
    static const QString operand = QStringLiteral(
        R"((\[[^\]]*\]|[A-Za-z_][A-Za-z0-9_]*|'(?:[^']|'')*'|[+-]?\s*(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?))");
    static const QRegularExpression comparison(QStringLiteral(R"(^\s*)") + operand + QStringLiteral(R"(\s*(<>|<=|>=|=|<|>)\s*)")
                                               + operand + QStringLiteral(R"(\s*$)"));
    const QRegularExpressionMatch match = comparison.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Each side: a column of `f` or a constant (a number, or a text in quotes).
    struct Side
    {
        QString column;
        QVariant constant;
    };
    auto sideOf = [](QString written) -> std::optional<Side> {
        if (written.startsWith(u'[')) {
            written = written.sliced(1, written.size() - 2).trimmed();
        } else if (written.startsWith(u'\'')) {
            const QString value = written.sliced(1, written.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
            for (const QChar c : value) {
                if (c.isSurrogate())
                    return std::nullopt; // UTF-16 and UTF-8 order these apart
            }
            return Side{{}, value};
        } else if (!written.front().isLetter() && written.front() != u'_') {
            written.remove(u' ').remove(u'\t').remove(u'\n').remove(u'\r').remove(u'\f').remove(u'\v');
            bool ok = false;
            const double number = QLocale::c().toDouble(written, &ok);
            if (!ok)
                return std::nullopt;
            return Side{{}, number};
        }
        for (const char *column : {"name", "code", "area", "featureid"}) {
            if (written.compare(QLatin1StringView(column), Qt::CaseInsensitive) == 0)
                return Side{QString::fromLatin1(column), {}};
        }
        return std::nullopt;
    };
    const std::optional<Side> left = sideOf(match.captured(1));
    const std::optional<Side> right = sideOf(match.captured(3));
    if (!left || !right || left->column.isEmpty() == right->column.isEmpty())
        return std::nullopt;
    const Side &field = left->column.isEmpty() ? *right : *left;
    const Side &constant = left->column.isEmpty() ? *left : *right;
    const bool textField = field.column == QLatin1String("name");
    if (textField != (constant.constant.typeId() == QMetaType::QString))
        return std::nullopt;
    const QString sql = QStringLiteral("SELECT i FROM f WHERE %1 %2 %3")
                            .arg(left->column.isEmpty() ? QStringLiteral("?1") : left->column, match.captured(2),
                                 right->column.isEmpty() ? QStringLiteral("?1") : right->column);
    bool ok = false;
    const QStringList rows = fuzz::rowsOf(referenceTable(set), sql, {constant.constant}, &ok);
    if (!ok)
        fuzz::fail("the reference comparison was refused", sql);
    std::vector<bool> found(size_t(set.featureCount()), false);
    for (const QString &row : rows)
        found[size_t(row.section(u':', 1).toInt())] = true;
    return found;
}

/// The expression cut at its top-level `keyword` (And or Or, any letter case): outside texts in
/// quotes, field names in brackets and parentheses. One part when the keyword is not there.
QStringList splitAt(const QString &text, QLatin1StringView keyword)
{
    QStringList parts;
    qsizetype start = 0;
    int depth = 0;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == u'\'') {
            // '' inside a text closes and reopens it: the same as reading on.
            const qsizetype close = text.indexOf(u'\'', i + 1);
            i = close < 0 ? text.size() : close + 1;
        } else if (c == u'[') {
            const qsizetype close = text.indexOf(u']', i + 1);
            i = close < 0 ? text.size() : close + 1;
        } else if (c == u'(' || c == u')') {
            depth += c == u'(' ? 1 : -1;
            ++i;
        } else if (c.isLetter() || c == u'_' || c.isDigit() || c == u'.') {
            // A word, or a number with what runs into it (a name after a number fails the parse).
            // A word ends at a point: "Or.5" is Or and a number.
            const bool word = c.isLetter() || c == u'_';
            qsizetype end = i;
            while (end < text.size()
                   && (text[end].isLetterOrNumber() || text[end] == u'_' || (!word && text[end] == u'.')))
                ++end;
            end = std::max(end, i + 1);
            if (depth == 0 && QStringView(text).sliced(i, end - i).compare(keyword, Qt::CaseInsensitive) == 0) {
                parts << text.sliced(start, i - start);
                start = end;
            }
            i = end;
        } else {
            ++i;
        }
    }
    parts << text.sliced(start);
    return parts;
}

/// Whether each feature matches `text`, read part by part down to single comparisons; nothing when
/// a part alone does not parse (the cut was not where the parser cuts).
std::optional<std::vector<bool>> byParts(const map::DataSet &set, const QString &text, int depth)
{
    const int count = set.featureCount();
    for (const QLatin1StringView keyword : {QLatin1StringView("or"), QLatin1StringView("and")}) {
        const QStringList parts = splitAt(text, keyword);
        if (parts.size() < 2)
            continue;
        const bool any = keyword == QLatin1StringView("or");
        std::vector<bool> found(size_t(count), !any);
        for (const QString &part : parts) {
            const std::optional<std::vector<bool>> one = byParts(set, part, depth + 1);
            if (!one)
                return std::nullopt;
            for (int i = 0; i < count; ++i)
                found[size_t(i)] = any ? found[size_t(i)] || (*one)[size_t(i)] : found[size_t(i)] && (*one)[size_t(i)];
        }
        return found;
    }
    const QString trimmed = text.trimmed();
    if (depth < 16 && trimmed.startsWith(u'(') && trimmed.endsWith(u')')) {
        const QString inner = trimmed.sliced(1, trimmed.size() - 2);
        if (splitAt(inner, QLatin1StringView("or")).size() > 1 || splitAt(inner, QLatin1StringView("and")).size() > 1) {
            // Only a pair that encloses the whole term: "(a) Or (b)" has none.
            int level = 0;
            bool encloses = true;
            for (qsizetype i = 0; i < inner.size() && encloses; ++i) {
                level += inner[i] == u'(' ? 1 : inner[i] == u')' ? -1 : 0;
                encloses = level >= 0;
            }
            if (encloses && level == 0)
                return byParts(set, inner, depth + 1);
        }
    }
    try {
        const map::Expression alone(text, set);
        std::vector<bool> found(size_t(count), false);
        for (int i = 0; i < count; ++i)
            found[size_t(i)] = alone.matches(set, i);
        if (const std::optional<std::vector<bool>> reference = byReference(set, text); reference && *reference != found)
            fuzz::fail("a comparison finds other features than SQLite's", text);
        return found;
    } catch (const map::MapError &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const auto set = dataSet();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<map::Expression> expression;
    try {
        expression.emplace(text, *set);
    } catch (const map::MapError &) {
        return 0;
    }
    const std::vector<int> all = set->allFeatures();
    const std::vector<int> filtered = expression->filter(*set, all);
    std::vector<int> oneByOne;
    for (int index : all) {
        if (expression->matches(*set, index))
            oneByOne.push_back(index);
    }
    if (filtered != oneByOne)
        fuzz::fail("the filter and feature-by-feature matching disagree", text);
    if (const std::optional<std::vector<bool>> parts = byParts(*set, text, 0)) {
        std::vector<int> byTerms;
        for (int index : all) {
            if ((*parts)[size_t(index)])
                byTerms.push_back(index);
        }
        if (filtered != byTerms)
            fuzz::fail("the expression and its parts read alone disagree", text);
    }

    map::MapLayer layer;
    layer.setDataSet(set);
    try {
        const auto found = layer.SearchExpression(text);
        if (found && found->Count() != int(filtered.size()))
            fuzz::fail("the layer search and the filter disagree", text);
    } catch (const map::MapError &) {
        fuzz::fail("the layer refused an expression the parser took", text);
    }
    return 0;
}

// The query builder's WHERE clause through a saved query, as the query run uses it. The input is a
// value typed into the builder's value box, quotes and all, for a text and a memo field; the first
// byte chooses the operator. The value goes the builder's way: cleaned (one enclosing pair of
// quotes taken off), quoted into a criterion line, joined into the criteria box and built into a
// WHERE clause. Before the query a row holding the cleaned value itself (in both fields) is put
// into the table, so that a value changed on its way no longer finds that row. Check: the saved
// query finds exactly the rows that SQLite finds comparing the column with the cleaned value bound
// as a parameter, so the value reaches the database unchanged.

#include "fuzz/fuzzcommon.h"

#include "platform/engine/engine.h"
#include "platform/engine/sqlquote.h"
#include "viewer/catalogue/criteria.h"
#include "viewer/catalogue/queryrun.h"

#include <QDir>

#include <sqlite3.h>

using namespace korvis;

namespace {

std::shared_ptr<engine::Database> catalogue()
{
    static const std::shared_ptr<engine::Database> db = [] {
        const QString path = QDir(fuzz::scratchDir()).filePath(QStringLiteral("where.mdb"));
        auto made = engine::DBEngine::CreateDatabase(path);
        for (const char *sql : {
                 "CREATE TABLE master (Auth TEXT(255), Titl MEMO, CiId TEXT(10), DcTy LONG)",
                 "INSERT INTO master VALUES ('Smith', 'The Tarrow river survey', 'B00001', 3)",
                 "INSERT INTO master VALUES ('Jones and Or', 'Lake levels And more', 'b00002', 1)",
                 "INSERT INTO master VALUES ('O Brien', 'Riverbank erosion 100%', 'S00003', Null)",
                 "INSERT INTO master VALUES ('Zo\xc3\xab', 'Caf\xc3\xa9 * notes', 'T00007', 7)",
             })
            made->Execute(QString::fromUtf8(sql));
        return made;
    }();
    return db;
}

sqlite3 *raw()
{
    catalogue();
    static sqlite3 *db = fuzz::openRaw(QDir(fuzz::scratchDir()).filePath(QStringLiteral("where.mdb")));
    return db;
}

QStringList idsOf(const std::shared_ptr<engine::Recordset> &rs)
{
    QStringList ids;
    while (!rs->EOF_()) {
        ids << rs->Fields(QStringLiteral("CiId")).Value().toString();
        rs->MoveNext();
    }
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 512)
        return 0;
    const auto db = catalogue();
    const QStringList operators = viewer::criteriaOperators();
    const QString op = operators[data[0] % operators.size()];
    QString typed = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // The value box is one line; a NUL is refused by the engine before any statement runs.
    for (const QChar removed : {QChar(u'\r'), QChar(u'\n'), QChar(0)})
        typed.remove(removed);
    const QString value = viewer::cleanCriterionValue(typed);
    if (value.isEmpty())
        return 0;

    QString criteria;
    QString bound;
    for (const char *field : {"Auth", "Titl"}) {
        const auto line = viewer::makeCriterionLine(viewer::CriterionKind::Quoted, QLatin1StringView(field),
                                                    QLatin1StringView(field), op, value,
                                                    [](const QString &text) { return engine::quoteSqlText(text); });
        if (!line)
            fuzz::fail("a quoted criterion was refused", value);
        criteria = viewer::appendCriteriaLine(criteria, QStringLiteral("Or "), line->sql);
        bound += (bound.isEmpty() ? QString() : QStringLiteral(" OR ")) + QStringLiteral("%1 %2 ?1").arg(QLatin1StringView(field), op);
    }
    const QString where = viewer::buildWhereClause(criteria);
    // The row holding the value, written past the code under test and taken out again below.
    bool planted = false;
    fuzz::rowsOf(raw(), QStringLiteral("INSERT INTO master VALUES (?1, ?1, 'V00009', 9)"), {value}, &planted);
    if (!planted)
        fuzz::fail("the row holding the value was refused", value);
    QStringList viaQuery;
    try {
        auto qry = db->CreateQueryDef(QStringLiteral("qry3"), QStringLiteral("SELECT * FROM master Where ") + where);
        viaQuery = idsOf(qry->OpenRecordset(engine::dbOpenSnapshot));
        db->QueryDefs().Delete(QStringLiteral("qry3"));
    } catch (const engine::EngineError &error) {
        fuzz::fail("the saved query of a typed value was refused", criteria + QStringLiteral(" -> ") + where + u' ' + error.message());
    }
    // The cleaned value bound as a parameter: what the database holds, compared by its own rules.
    bool ok = false;
    QStringList viaBound = fuzz::rowsOf(raw(), QStringLiteral("SELECT CiId FROM master WHERE ") + bound, {value}, &ok);
    for (QString &id : viaBound)
        id = id.section(u':', 1);
    if (!ok)
        fuzz::fail("the bound comparison was refused", bound);
    fuzz::rowsOf(raw(), QStringLiteral("DELETE FROM master WHERE CiId = 'V00009'"), {}, &ok);
    if (!ok)
        fuzz::fail("the row holding the value was not taken out", value);
    viaQuery.sort();
    viaBound.sort();
    if (viaQuery != viaBound)
        fuzz::fail("the saved query found other rows than the typed value", criteria + QStringLiteral(" -> ") + where);
    return 0;
}

// The query builder's WHERE clause through a saved query, as the query run uses it. The input is a
// value typed into the builder (quotes and line ends removed, as the builder does) for a text and
// a memo field. Check: the saved query finds exactly the rows a bound comparison with the typed
// value finds, so the value reaches the database unchanged.

#include "fuzz/fuzzcommon.h"

#include "platform/engine/engine.h"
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
    if (size > 512)
        return 0;
    const auto db = catalogue();
    QString value = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QChar removed : {QChar(u'\''), QChar(u'"'), QChar(u'\r'), QChar(u'\n'), QChar(0)})
        value.remove(removed);
    if (value.trimmed() != value || value.isEmpty())
        return 0; // the builder's boxes trim what is typed

    for (const char *field : {"Auth", "Titl"}) {
        const QString criteria = QStringLiteral("%1 = '%2'").arg(QLatin1StringView(field), value);
        const QString where = viewer::buildWhereClause(criteria);
        QStringList viaQuery;
        try {
            auto qry = db->CreateQueryDef(QStringLiteral("qry3"), QStringLiteral("SELECT * FROM master Where ") + where);
            viaQuery = idsOf(qry->OpenRecordset(engine::dbOpenSnapshot));
            db->QueryDefs().Delete(QStringLiteral("qry3"));
        } catch (const engine::EngineError &error) {
            fuzz::fail("the saved query of a typed value was refused", criteria + QStringLiteral(" -> ") + where + u' ' + error.message());
        }
        // The typed value bound as a parameter: what the database holds, compared by its own rules.
        bool ok = false;
        QStringList viaBound = fuzz::rowsOf(raw(), QStringLiteral("SELECT CiId FROM master WHERE %1 = ?1").arg(QLatin1StringView(field)),
                                            {value}, &ok);
        for (QString &id : viaBound)
            id = id.section(u':', 1);
        if (!ok)
            fuzz::fail("the bound comparison was refused", criteria);
        viaQuery.sort();
        viaBound.sort();
        if (viaQuery != viaBound)
            fuzz::fail("the saved query found other rows than the typed value", criteria + QStringLiteral(" -> ") + where);
    }
    return 0;
}

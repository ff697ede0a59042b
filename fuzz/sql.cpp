// The SQL translator and the engine on a small catalogue. Every statement runs inside a
// transaction that is rolled back, so each input sees the same database. Check: an action
// statement whose literals the engine binds as parameters changes the rows exactly as the same
// statement with its literals written in does.

#include "fuzz/fuzzcommon.h"

#include "platform/engine/engine.h"
#include "platform/engine/sqltranslator.h"

#include <QDir>

#include <sqlite3.h>

using namespace korvis;

namespace {

struct Catalogue
{
    std::shared_ptr<engine::Database> db;
    sqlite3 *raw = nullptr;
};

Catalogue &catalogue()
{
    static Catalogue c = [] {
        Catalogue made;
        const QString path = QDir(fuzz::scratchDir()).filePath(QStringLiteral("fuzz.mdb"));
        made.db = engine::DBEngine::CreateDatabase(path);
        for (const char *sql : {
                 "CREATE TABLE master (Auth TEXT(255), Titl MEMO, CiId TEXT(10), MdDt DATETIME, DcTy LONG, "
                 "Scal DOUBLE, Aval YESNO)",
                 "INSERT INTO master VALUES ('Smith', 'The Tarrow river survey', 'B00001', #1998/07/04#, 3, 1.5, True)",
                 "INSERT INTO master VALUES ('smith', 'Lake levels', 'b00002', '1999-01-02', 1, Null, False)",
                 "INSERT INTO master VALUES ('O''Brien', 'Riverbank erosion 100%', 'S00003', Null, Null, -2, Null)",
                 "INSERT INTO master VALUES ('Zo\xc3\xab', 'Caf\xc3\xa9 notes', 'T00007', '2001-05-06', 7, 0, True)",
                 "CREATE TABLE reference (citid TEXT(10), unique LONG, PlaceTypeCode TEXT(100))",
                 "INSERT INTO reference VALUES ('B00001', 10, 'Rivers: TARROW')",
                 "INSERT INTO reference VALUES ('s00003', 12, 'Lakes: NORTH ARM')",
             })
            made.db->Execute(QString::fromUtf8(sql));
        made.raw = fuzz::openRaw(path);
        return made;
    }();
    return c;
}

QStringList stateOf(sqlite3 *raw)
{
    bool ok = false;
    QStringList state = fuzz::rowsOf(raw, QStringLiteral("SELECT * FROM master ORDER BY rowid"), {}, &ok);
    state << fuzz::rowsOf(raw, QStringLiteral("SELECT * FROM reference ORDER BY rowid"), {}, &ok);
    return state;
}

/// Runs `sql` with `values` in a transaction rolled back afterwards; the tables' rows after it, or
/// an empty list (and `ok` false) when SQLite refused it.
QStringList effectOf(sqlite3 *raw, const QString &sql, const QVariantList &values, bool *ok)
{
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    fuzz::rowsOf(raw, sql, values, ok);
    const QStringList state = *ok ? stateOf(raw) : QStringList();
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    Catalogue &c = catalogue();
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    // Through the engine, as the programs run statements. A statement holding a NUL is refused
    // whole: SQLite would silently drop what follows it.
    const bool holdsNul = sql.contains(QChar(0));
    c.db->BeginTrans();
    try {
        const engine::TranslatedSql probe = engine::SqlTranslator::translate(sql);
        if (probe.kind == engine::TranslatedSql::Kind::Select) {
            auto rs = c.db->OpenRecordset(sql, engine::dbOpenSnapshot);
            int guard = 0;
            while (!rs->EOF_() && ++guard < 1000) {
                for (int i = 0; i < rs->fieldCount(); ++i)
                    (void)rs->Fields(i).Value();
                rs->MoveNext();
            }
        } else {
            c.db->Execute(sql);
        }
        if (holdsNul)
            fuzz::fail("a statement holding a NUL was run", sql);
    } catch (const engine::EngineError &error) {
        if (holdsNul && !error.message().contains(QStringLiteral("NUL")))
            fuzz::fail("a statement holding a NUL was refused for another cause", error.message());
    }
    c.db->Rollback();

    // Bound and literal values give the same rows.
    engine::TranslatedSql translated;
    try {
        translated = engine::SqlTranslator::translate(sql, {}, engine::SqlTranslator::ParameteriseLiterals);
    } catch (const engine::EngineError &) {
        return 0;
    }
    if (translated.parameterisedSql.isEmpty())
        return 0;
    bool literalOk = false;
    bool boundOk = false;
    const QStringList literal = effectOf(c.raw, translated.sql, {}, &literalOk);
    const QStringList bound = effectOf(c.raw, translated.parameterisedSql, translated.parameters, &boundOk);
    if (literalOk && boundOk && literal != bound) {
        fuzz::fail("bound and literal values changed the rows differently",
                   sql + QStringLiteral("\nliteral: ") + literal.join(u';') + QStringLiteral("\nbound: ") + bound.join(u';'));
    }
    return 0;
}

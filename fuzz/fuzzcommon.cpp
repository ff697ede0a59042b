/*
 * Helpers that every fuzz target shares: a scratch folder for the process, file writing, stopping
 * the run with a reason, cutting the input into parts, and SQLite access. openRaw gives a
 * connection set up as the engine's are. rowsOf runs one statement on it and turns each row into
 * comparable text. Any setup failure goes through fail, so a broken run stops at once instead of
 * carrying on unchecked.
 */
#include "fuzz/fuzzcommon.h"

#include "platform/engine/attachedtables.h"
#include "platform/engine/dialectfunctions.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace korvis::fuzz {

QString scratchDir()
{
    // The static holder makes the folder once per process and destroys the QTemporaryDir at exit,
    // which removes the folder.
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        auto made = std::make_unique<QTemporaryDir>();
        if (!made->isValid())
            fail("scratch folder", made->errorString());
        return made;
    }();
    return dir->path();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure, so a target never checks against a file that is only partly
    // written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("cannot write", path);
}

void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "fuzz check failed: %s: %s\n", what, detail.toUtf8().constData());
    // abort rather than exit, so libFuzzer treats the input as a crash.
    std::abort();
}

std::vector<QByteArray> splitInput(const uint8_t *data, size_t size, int count)
{
    std::vector<QByteArray> parts;
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype at = 0;
    // Only count-1 cuts are made; once no 0xFF is left, every later part is empty. For example,
    // "a\xFFb" with count 3 gives "a", "b", "". A count of 0 or less gives the whole input as one
    // part.
    for (int i = 0; i + 1 < count; ++i) {
        const qsizetype end = all.indexOf('\xFF', at);
        if (end < 0) {
            parts.push_back(all.mid(at));
            at = all.size();
        } else {
            parts.push_back(all.mid(at, end - at));
            at = end + 1;
        }
    }
    parts.push_back(all.mid(at));
    return parts;
}

sqlite3 *openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        fail("cannot open", path);
    // The engine's connections compare texts by its own case rule; SQLite's NOCASE would stop at a
    // NUL inside a text and find unequal texts equal.
    engine::registerCaseCollation(db);
    engine::registerDialectFunctions(db);
    engine::registerAttachedTableModules(db);
    return db;
}

QStringList rowsOf(sqlite3 *db, const QString &sql, const QVariantList &values, bool *ok)
{
    QStringList rows;
    *ok = false;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return rows;
    }
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values[i];
        // An invalid QVariant binds NULL, Int and LongLong bind as integers, and any other type
        // binds as its text. SQLITE_TRANSIENT makes SQLite copy the bytes before utf8 goes away.
        if (!v.isValid()) {
            sqlite3_bind_null(stmt, i + 1);
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        } else if (v.typeId() == QMetaType::Double) {
            sqlite3_bind_double(stmt, i + 1, v.toDouble());
        } else {
            const QByteArray utf8 = v.toString().toUtf8();
            sqlite3_bind_text(stmt, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QStringList cells;
        // Each cell is written as its storage class number, a colon and its text, so integer 1
        // ("1:1") and text "1" ("3:1") stay apart.
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const int type = sqlite3_column_type(stmt, c);
            const char *cell = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            cells << (type == SQLITE_NULL ? QStringLiteral("<null>")
                                          : QString::number(type) + u':' + QString::fromUtf8(cell ? cell : ""));
        }
        rows << cells.join(u'|');
    }
    sqlite3_finalize(stmt);
    *ok = rc == SQLITE_DONE;
    return rows;
}

} // namespace korvis::fuzz

#pragma once

// What the parts of Database (database.cpp, databaseobjects.cpp, databasesession.cpp,
// databasetransactions.cpp) share; internal to the engine.

#include "connectstring.h"
#include "engineerror.h"
#include "sqliteconnection.h"
#include "sqlquote.h"

#include <QString>
#include <QStringList>

namespace korvis::engine {

inline const QString kAttachedMeta = QStringLiteral("korvis_meta_attached");
inline const QString kQueryMeta = QStringLiteral("korvis_meta_querydefs");

inline QString notFound()
{
    return QStringLiteral("Item not found in this collection.");
}

inline QString moduleFor(const QString &driver)
{
    if (driver.startsWith(QLatin1String("dBASE"), Qt::CaseInsensitive))
        return QStringLiteral("korvis_dbase");
    if (driver.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("korvis_text");
    throw EngineError(QStringLiteral("Couldn't find installable ISAM for '%1'.").arg(driver));
}

// schema.table written as "schema"."table".
inline QString quoteQualified(const QString &name)
{
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0)
        return quoteSqlIdentifier(name.left(dot)) + QLatin1Char('.') + quoteSqlIdentifier(name.mid(dot + 1));
    return quoteSqlIdentifier(name);
}

inline const QString kTrashPrefix = QStringLiteral("korvis_trash_");

/// While it lives, renames leave the views as they are: a saved query naming a table by its name
/// goes on reading that name, not following the rows to their new one.
class LegacyRenames
{
public:
    explicit LegacyRenames(SqliteConnection &db) : mDb(db) { mDb.exec(QStringLiteral("PRAGMA legacy_alter_table = ON")); }
    ~LegacyRenames()
    {
        try {
            mDb.exec(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
        } catch (const EngineError &) {
            // The flag only chooses how later renames treat views; it is set at each use.
        }
    }
    LegacyRenames(const LegacyRenames &) = delete;
    LegacyRenames &operator=(const LegacyRenames &) = delete;

private:
    SqliteConnection &mDb;
};

} // namespace korvis::engine

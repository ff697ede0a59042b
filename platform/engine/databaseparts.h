#pragma once

// What the parts of Database (database.cpp, databaseobjects.cpp, databasesession.cpp,
// databasetransactions.cpp) share; internal to the engine.

#include "engineerror.h"
#include "sqliteconnection.h"
#include "sqlquote.h"

#include <QString>
#include <QStringList>

namespace korvis::engine {

inline const QString kAttachedMeta = QStringLiteral("korvis_meta_attached");
inline const QString kQueryMeta = QStringLiteral("korvis_meta_querydefs");

// "dBASE IV;DATABASE=." -> driver "dBASE IV", folder ".".
struct ConnectString
{
    QString driver;
    QString folder;
};

inline ConnectString parseConnect(const QString &connect)
{
    ConnectString out;
    const QStringList parts = connect.split(QLatin1Char(';'));
    out.driver = parts.value(0).trimmed();
    for (int i = 1; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq).trimmed().compare(QLatin1String("DATABASE"), Qt::CaseInsensitive) == 0)
            out.folder = part.mid(eq + 1).trimmed();
    }
    if (out.folder.isEmpty())
        out.folder = QStringLiteral(".");
    return out;
}

inline QString moduleFor(const QString &driver)
{
    if (driver.startsWith(QLatin1String("dBASE"), Qt::CaseInsensitive))
        return QStringLiteral("korvis_dbase");
    if (driver.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("korvis_text");
    throw EngineError(QStringLiteral("Couldn't find installable ISAM for '%1'.").arg(driver));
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

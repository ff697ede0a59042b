#include "legacyrenames.h"

#include "engineerror.h"
#include "sqliteconnection.h"

namespace korvis::engine {

LegacyRenames::LegacyRenames(SqliteConnection &db)
    : mDb(db)
{
    mDb.exec(QStringLiteral("PRAGMA legacy_alter_table = ON"));
}

LegacyRenames::~LegacyRenames()
{
    try {
        mDb.exec(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    } catch (const EngineError &) {
        // The flag only chooses how later renames treat views; it is set at each use.
    }
}

} // namespace korvis::engine

#pragma once

namespace korvis::engine {

class SqliteConnection;

/// While it lives, renames leave the views as they are: a saved query naming a table by its name
/// goes on reading that name, not following the rows to their new one.
class LegacyRenames
{
public:
    explicit LegacyRenames(SqliteConnection &db);
    ~LegacyRenames();
    LegacyRenames(const LegacyRenames &) = delete;
    LegacyRenames &operator=(const LegacyRenames &) = delete;

private:
    SqliteConnection &mDb;
};

} // namespace korvis::engine

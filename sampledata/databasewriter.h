#pragma once

#include "sampledata/catalogue.h"

#include <QString>

namespace korvis::sampledata {

/// Writes a new database file with the tables, rows and indexes of `content` through the engine (the
/// file format is the engine's). The file must not exist. Each table's rows go in one transaction.
void writeDatabase(const QString &path, const DatabaseSpec &content);

/// Writes the workgroup information file with one account; the password is stored hashed.
void writeWorkgroup(const QString &path, const QString &user, const QString &password);

} // namespace korvis::sampledata

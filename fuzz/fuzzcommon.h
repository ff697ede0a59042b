#pragma once

// What the fuzz targets share: a scratch folder for the run, an SQLite connection with the
// engine's functions and modules, and a failure that stops the run with a reason. The targets
// define LLVMFuzzerTestOneInput; libFuzzer or replay_main.cpp calls it.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <vector>

struct sqlite3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace korvis::fuzz {

/// A folder for this process, made at the first call and removed at exit.
QString scratchDir();
/// Writes bytes to a file, replacing it.
void writeFile(const QString &path, const QByteArray &bytes);
/// Stops the run (so libFuzzer keeps the input) after printing what disagreed.
[[noreturn]] void fail(const char *what, const QString &detail);

/// The input cut into `count` parts: a part ends at the first byte 0xFF of the rest (so seeds stay
/// readable); the last part takes what remains.
std::vector<QByteArray> splitInput(const uint8_t *data, size_t size, int count);

/// An SQLite connection as the engine sets one up: its NOCASE case rule, the dialect's like() and
/// the attached-table modules.
sqlite3 *openRaw(const QString &path);
/// Every row of a statement as text, or an empty list with `ok` false when SQLite refuses it.
QStringList rowsOf(sqlite3 *db, const QString &sql, const QVariantList &values, bool *ok);

} // namespace korvis::fuzz

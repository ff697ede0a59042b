#pragma once

// The pieces of the main window's spatial search that do not need the window: the area filter's
// expression, the theme filter's statement and the reference list file the catalogue reads.

#include "platform/map/featureset.h"
#include "platform/map/shape.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvis::viewer {

/// The file the catalogue search writes the found references' `unique` values to, and the table
/// it is attached as. Both are the session's own: the file lies in the session's temporary folder
/// (tempShapeFolder), the table in the catalogue connection's temporary store.
inline const QString kTempShapeFile = QStringLiteral("tempshape.txt");
inline const QString kTempShapeTable = QStringLiteral("tempshape");

/// The session's own temporary folder (the reference list, the stand-in data sets of missing
/// layers), made at its first use in the temporary folder (TMPDIR, or the system's own when that
/// is no folder this account can write in; see korvis::SessionFolder) and removed when the program
/// ends. Empty when it cannot be made; `error` then says why, naming the folder it was to be made in.
QString tempShapeFolder(QString *error = nullptr);
/// Removes the session's folder now with all it holds (the program's end does it otherwise); the
/// next use makes a new one.
void removeTempShapeFolder();
/// Removes the folders that sessions killed before their end left in the temporary folder; those
/// of running sessions and of other accounts stay. The viewer's start calls it.
void removeFoldersOfEndedSessions();
/// The reference list file of this session (in tempShapeFolder); empty when the folder cannot be made.
QString tempShapeListPath();

/**
 * The area filter: "AREA < " and the area of the search extent enlarged by \a percent about its
 * centre, divided by 1000. Empty (no condition) for a percentage of 0 or less and without an
 * extent. The extent itself is not changed.
 */
QString areaFilterExpression(const std::optional<map::Rectangle> &extent, int percent);

/**
 * The statement that selects the catalogue ids the found references name, from `qry1` in its
 * order (the order `qry2` gives their records in): all of them when every theme is checked, else
 * those of the checked themes, one condition on the first letter of the id per checked theme, in
 * the order Biophysical, Geological, Development Reports, Socio-Economic, Traditional Knowledge.
 */
QString searchIdsStatement(bool bio, bool geo, bool dev, bool soc, bool tek);

/**
 * Writes \a path afresh: the line "unique", then the `unique` value of every feature of
 * \a features from its first, each line ended by CR LF. The text goes to a new file beside it that
 * replaces \a path only when it is complete, so a failed write leaves the old file whole. Nobody
 * but this session reads the file, so it is not flushed to the disk. Returns an empty text on
 * success, otherwise a message naming the file.
 */
QString writeTempShapeFile(const QString &path, const map::FeatureSetPtr &features);
/// Writes a list as \a path held it before a search that failed, in the same way (whole or not at
/// all); the same result.
QString putBackTempShapeFile(const QString &path, const QByteArray &list);

/// A box of digits read as a number; an empty box (or one holding no number) counts as 0.
qint64 digitsValue(const QString &text);

} // namespace korvis::viewer

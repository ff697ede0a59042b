#pragma once

#include "platform/engine/database.h"
#include "platform/engine/keyread.h"

#include <QString>

namespace korvis::shared {

/// An index of the catalogue that a program's start builds on one field.
struct StartIndex
{
    QString table, name, field;
    bool unique;
};

/// master's CitIndex on ciid (unique), reference's uniqueidx on unique, StudyDetail's sdidx on CitId
/// (unique), and reference's citididx on citid (not unique: a record has several references),
/// through which the record browsers find a record's references. Both starts build the first two;
/// the viewer's also the other two.
const StartIndex &citIndex();
const StartIndex &uniqueIndex();
const StartIndex &studyDetailIndex();
const StartIndex &referenceCitIndex();

/// Whether the index is stored exactly as rebuildIndex builds it, so that a start keeps it and
/// writes nothing for it.
bool indexStored(engine::Database &db, const StartIndex &wanted);

/**
 * Drops the index of the table if there is one and builds it anew. An index stored exactly so
 * already is kept: building it anew (on a large catalogue the dearest step of a start) would end in
 * the same index. Its keys are still read, as the build reads them, so a damaged table still stops
 * the start before anything is written: by `started` (a reading of the table the start began
 * earlier on the same file, of the index's field among others) when that one succeeded, or else
 * on `db` (a reading begun before the file was opened can fail for a passing reason, such as a
 * journal the opening rolls back). Index names compare as the engine compares them: without regard
 * to case.
 */
void rebuildIndex(engine::Database &db, const StartIndex &wanted, engine::KeyRead *started = nullptr);

} // namespace korvis::shared

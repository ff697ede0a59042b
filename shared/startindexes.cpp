/*
 * Describes the catalogue indexes a program start needs and keeps them in the database. Each
 * descriptor is a function-local static, built on first call. indexStored and rebuildIndex both
 * build the wanted index with indexAsBuilt and ask the table's indexes whether they hold an
 * identical one. rebuildIndex then either re-reads that index's keys, possibly by waiting on a
 * reading already under way, or drops every index of the same name and appends the new one.
 */
#include "shared/startindexes.h"

#include "platform/engine/tabledef.h"

namespace korvis::shared {

const StartIndex &citIndex()
{
    static const StartIndex index{QStringLiteral("master"), QStringLiteral("CitIndex"), QStringLiteral("ciid"), true};
    return index;
}

const StartIndex &uniqueIndex()
{
    static const StartIndex index{QStringLiteral("reference"), QStringLiteral("uniqueidx"), QStringLiteral("unique"), false};
    return index;
}

const StartIndex &studyDetailIndex()
{
    static const StartIndex index{QStringLiteral("StudyDetail"), QStringLiteral("sdidx"), QStringLiteral("CitId"), true};
    return index;
}

const StartIndex &referenceCitIndex()
{
    static const StartIndex index{QStringLiteral("reference"), QStringLiteral("citididx"), QStringLiteral("citid"), false};
    return index;
}

namespace {

// Builds the index as a start makes it: the wanted name, its uniqueness and its one field.
// rebuildIndex appends this object, while indexStored only compares with it.
std::shared_ptr<engine::Index> indexAsBuilt(engine::TableDef &tableDef, const StartIndex &wanted)
{
    auto index = tableDef.CreateIndex(wanted.name);
    index->setUnique(wanted.unique);
    index->Fields().Append(index->CreateField(wanted.field));
    return index;
}

} // namespace

bool indexStored(engine::Database &db, const StartIndex &wanted)
{
    auto tableDef = db.TableDefs().Item(wanted.table);
    return tableDef->Indexes().holds(*indexAsBuilt(*tableDef, wanted));
}

void rebuildIndex(engine::Database &db, const StartIndex &wanted, engine::KeyRead *started)
{
    auto tableDef = db.TableDefs().Item(wanted.table);
    auto index = indexAsBuilt(*tableDef, wanted);
    if (tableDef->Indexes().holds(*index)) {
        try {
            // The earlier reading is used only when it covers this table and this field, both
            // compared without case. For example, a reading of "reference" with fields citid and
            // unique serves both reference indexes.
            if (started && started->fields().contains(wanted.field, Qt::CaseInsensitive)
                && started->table().compare(wanted.table, Qt::CaseInsensitive) == 0) {
                // Waiting for that reading takes the place of reading the keys here. An engine
                // error from it falls through to the read below.
                started->wait();
                return;
            }
        } catch (const engine::EngineError &) {
            // Read again below, on the opened file.
        }
        // This is reached when there is no fitting earlier reading or when waiting on it failed.
        tableDef->Indexes().readKeys(*index);
        return;
    }
    // Names compare without case, so an index stored as "CITINDEX" is dropped before CitIndex is
    // appended.
    for (const auto &existing : tableDef->Indexes().items()) {
        if (existing->Name().compare(wanted.name, Qt::CaseInsensitive) == 0)
            tableDef->Indexes().Delete(existing->Name());
    }
    tableDef->Indexes().Append(index);
}

} // namespace korvis::shared

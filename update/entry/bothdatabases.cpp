#include "update/entry/bothdatabases.h"

#include "update/start/general.h"

#include "platform/engine/database.h"
#include "platform/engine/recordset.h"
#include "platform/engine/transaction.h"

namespace korvis::update {


std::shared_ptr<engine::Recordset> openForAdding(engine::Database &db, const QString &table)
{
    return db.OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table), engine::dbOpenDynaset);
}

namespace {

bool tableUpdatable(engine::Database &db, const QString &table)
{
    // Whether rows can be added does not depend on the rows: read none.
    auto probe = openForAdding(db, table);
    const bool updatable = probe->Updatable();
    probe->Close();
    return updatable;
}

/// Attaches the update database for the life of the guard.
class UpdateAttachment
{
public:
    explicit UpdateAttachment(engine::Database &catalogue) : mCatalogue(catalogue)
    {
        mCatalogue.attach(UpdateDb->Name(), kUpdateAlias);
    }
    ~UpdateAttachment()
    {
        try {
            if (mCatalogue.isOpen())
                mCatalogue.detach(kUpdateAlias);
        } catch (...) {
            // Detaching only fails on a closed or busy connection; the next attach replaces it.
        }
    }
    UpdateAttachment(const UpdateAttachment &) = delete;
    UpdateAttachment &operator=(const UpdateAttachment &) = delete;

private:
    engine::Database &mCatalogue;
};

} // namespace

bool updateTableUpdatable(const QString &table)
{
    return UpdateDb->Updatable() && tableUpdatable(*UpdateDb, table);
}

bool catalogueTableUpdatable(const QString &table)
{
    return tableUpdatable(*CatalogueDb, table);
}

void writeToBoth(const std::function<void(engine::Database &catalogue)> &work)
{
    engine::Database &catalogue = *CatalogueDb;
    UpdateAttachment attachment(catalogue);
    engine::inWriteTransaction(catalogue, [&] { work(catalogue); });
}

} // namespace korvis::update

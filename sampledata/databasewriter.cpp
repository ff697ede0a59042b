/*
 * Writes a DatabaseSpec into a new database file through the engine: each table is created from
 * its column specs and filled through one prepared insert, then indexes are added to the table
 * definitions. Everything happens in one transaction, which is rolled back and rethrown on any
 * failure. writeWorkgroup only passes its arguments to the engine's workgroup file creation.
 */
#include "sampledata/databasewriter.h"

#include "platform/engine/database.h"
#include "platform/engine/dbengine.h"
#include "platform/engine/tabledef.h"
#include "platform/engine/workgroup.h"

namespace korvis::sampledata {

namespace {

// Square brackets let names with spaces, such as kOldDocumentTypeTable, stand in SQL.
QString bracketed(const QString &name)
{
    return QLatin1Char('[') + name + QLatin1Char(']');
}

} // namespace

void writeDatabase(const QString &path, const DatabaseSpec &content)
{
    std::shared_ptr<engine::Database> db = engine::DBEngine::CreateDatabase(path);
    // One transaction for the whole file: tables, rows and indexes stand or fall together, and
    // the file is synced once rather than after every statement.
    db->BeginTrans();
    try {
        for (const TableSpec &table : content.tables) {
            QStringList columns, marks;
            for (const ColumnSpec &c : table.columns) {
                columns << bracketed(c.name) + QLatin1Char(' ') + c.type;
                // One placeholder per column, so each row supplies its values in column order.
                marks << QStringLiteral("?");
            }
            db->Execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(bracketed(table.name), columns.join(QStringLiteral(", "))));
            // Tables without rows get no insert statement prepared.
            if (table.rows.empty())
                continue;
            engine::BoundStatement insert = db->prepare(
                QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(bracketed(table.name), marks.join(QLatin1Char(','))));
            for (const QVariantList &row : table.rows)
                insert.execute(row);
        }
        // Indexes run after every table exists, since each looks up its table definition by name;
        // each index covers one field.
        for (const IndexSpec &index : content.indexes) {
            std::shared_ptr<engine::TableDef> table = db->TableDefs().Item(index.table);
            std::shared_ptr<engine::Index> made = table->CreateIndex(index.name);
            made->setUnique(index.unique);
            made->Fields().Append(made->CreateField(index.field));
            table->Indexes().Append(made);
        }
        db->CommitTrans();
    } catch (...) {
        // Undoes the uncommitted tables and rows before closing, then rethrows to the caller.
        db->Rollback();
        db->Close();
        throw;
    }
    db->Close();
}

void writeWorkgroup(const QString &path, const QString &user, const QString &password)
{
    engine::createWorkgroupFile(path, user, password);
}

} // namespace korvis::sampledata

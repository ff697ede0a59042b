#pragma once

// Test fixture of the catalogue entry: a copy of the sample basin prepared as the viewer's start
// leaves it (the document types under their working name, the attached table `shape`), the update
// program started on it, and both databases read with SQLite directly.

#include "tests/attached/sqlitetestdb.h"
#include "tests/common/testdir.h"
#include "tests/update/updatebasin.h"

#include "platform/engine/dbengine.h"
#include "platform/engine/tabledef.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "update/start/updatefiles.h"
#include "update/workspace/frmspatial.h"

#include <QListWidget>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace korvis::test {

/// The rows of the tables an addition writes, in storage order, of one database file.
struct StoredRows
{
    std::vector<QVariantList> master, reference, addsort, documentTypes, keywords;
    bool operator==(const StoredRows &) const = default;
};

inline StoredRows readStoredRows(const QString &file)
{
    SqliteTestDb db(file);
    StoredRows rows;
    rows.master = db.must(QStringLiteral("SELECT * FROM master ORDER BY rowid")).rows;
    rows.reference = db.must(QStringLiteral("SELECT * FROM reference ORDER BY rowid")).rows;
    rows.addsort = db.must(QStringLiteral("SELECT * FROM addsort ORDER BY rowid")).rows;
    rows.documentTypes = db.must(QStringLiteral("SELECT * FROM DocumentTypeTable ORDER BY rowid")).rows;
    rows.keywords = db.must(QStringLiteral("SELECT * FROM keywords ORDER BY rowid")).rows;
    return rows;
}

/// Both files' rows.
struct BothFiles
{
    StoredRows catalogue, update;
    bool operator==(const BothFiles &) const = default;
};

inline BothFiles readBothFiles()
{
    return {readStoredRows(update::kCatalogueFile), readStoredRows(update::kUpdateFile)};
}

/// Attaches `shape` (the reference polygons' table) to the catalogue, as the viewer's start does.
inline void attachShapeTable()
{
    auto db = engine::DBEngine::OpenDatabase(update::kCatalogueFile);
    auto shape = db->CreateTableDef(QStringLiteral("shape"));
    shape->setConnect(QStringLiteral("dBASE IV;DATABASE=."));
    shape->setSourceTableName(QStringLiteral("georef"));
    db->TableDefs().Append(shape);
    db->Close();
}

/// The next id of a letter computed from the catalogue's stored ids.
inline QString expectedNextId(QChar letter)
{
    SqliteTestDb db(update::kCatalogueFile);
    int highest = 0;
    const QRegularExpression form(QStringLiteral("^[%1%2][0-9]{5}$").arg(letter.toUpper()).arg(letter.toLower()));
    for (const QVariant &id : db.must(QStringLiteral("SELECT ciid FROM master")).column()) {
        if (form.match(id.toString()).hasMatch())
            highest = std::max(highest, id.toString().mid(1).toInt());
    }
    return QString(letter.toUpper()) + QStringLiteral("%1").arg(highest + 1, 5, 10, QLatin1Char('0'));
}

struct EntryFixture : ::testing::Test
{
    ScopedTestDir dir;
    ui::RecordingServices services;
    update::frmSpatial *w = nullptr;

    /// Writes the basin; `beforeStart` changes it before the program opens it.
    void start(const std::function<void()> &beforeStart = {})
    {
        copySampleBasinHere(QStringLiteral("documenttypetable"));
        attachShapeTable();
        if (beforeStart)
            beforeStart();
        ASSERT_TRUE(ui::runGuarded([] { update::Main(); }));
        w = ui::Forms::get<update::frmSpatial>();
    }
    ~EntryFixture() override { resetUpdateState(); }

    /// Chooses a stored reference on the map window as the editor does: its category, then a
    /// double click on it.
    void chooseReference(const QString &link)
    {
        const int category = link.section(QLatin1Char('_'), -1).toInt();
        w->setCatListIndex(category - 1);
        for (int i = 0; i < w->ENT_lst->count(); ++i) {
            if (w->ENT_lst->item(i)->text() == link) {
                w->ENT_lst->setCurrentRow(i);
                w->ENT_lst_dblClick();
                return;
            }
        }
        ADD_FAILURE() << "no reference " << link.toStdString();
    }
};

} // namespace korvis::test

#pragma once

#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "shared/frmsplash.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include "platform/engine/database.h"
#include "platform/engine/recordset.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace korvis::test {

/// The main window on a copy of the sample basin and a catalogue selection built of made-up
/// records, so each test states exactly the fields its records hold.
struct CatalogueRecords : ::testing::Test
{
    ScopedTestDir dir;
    ui::RecordingServices services;

    CatalogueRecords()
    {
        startMainWindowHere();
        viewer::CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
        services.messages.clear();
    }
    ~CatalogueRecords() override { resetViewerState(); }

    /// The catalogue id of made-up record \a n: "X" and five digits.
    static QString idOf(int n) { return QStringLiteral("X%1").arg(n, 5, 10, QLatin1Char('0')); }

    /// Adds a record to catseltable with the given columns (SQL literals) besides its id.
    void addRecord(int n, const QStringList &columns = {}, const QStringList &values = {})
    {
        QString names = QStringLiteral("CiId");
        QString literals = QLatin1Char('\'') + idOf(n) + QLatin1Char('\'');
        for (int i = 0; i < columns.size(); ++i) {
            names += QLatin1Char(',') + columns[i];
            literals += QLatin1Char(',') + values[i];
        }
        viewer::CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable (%1) VALUES (%2)").arg(names, literals));
    }

    /// Adds records 1 to \a count, each with the title "Title n".
    void addTitledRecords(int count)
    {
        for (int n = 1; n <= count; ++n)
            addRecord(n, {QStringLiteral("Titl")}, {QStringLiteral("'Title %1'").arg(n)});
    }

    /// Makes catseltable the selection in \a order, as a query run does, with the browser to open on
    /// \a current.
    void selectAll(int current = 1, const QString &order = QStringLiteral("CiId"))
    {
        viewer::CatalogueSelection =
            viewer::CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM catseltable ORDER BY ") + order);
        viewer::CatalogueSelection->MoveLast();
        viewer::RecordTotal = viewer::CatalogueSelection->RecordCount();
        viewer::CatalogueSelection->MoveFirst();
        viewer::CurrentRecord = current;
        viewer::PageRows = 0;
    }

    /// The id of the record under the cursor; "BOF"/"EOF" off the records.
    static QString cursorId()
    {
        if (viewer::CatalogueSelection->BOF())
            return QStringLiteral("BOF");
        if (viewer::CatalogueSelection->EOF_())
            return QStringLiteral("EOF");
        return viewer::CatalogueSelection->Fields(QStringLiteral("CiId")).Value().toString();
    }
};

} // namespace korvis::test

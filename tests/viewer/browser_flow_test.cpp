#include "tests/common/testdir.h"
#include "tests/common/mapdrawcounts.h"
#include "tests/common/trackingdrawlog.h"
#include "tests/viewer/basinfixture.h"

#include "viewer/catalogue/frmbrowser.h"
#include "shared/frmsplash.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"
#include "viewer/workspace/frmviewtext.h"

#include "platform/engine/database.h"
#include "platform/engine/databasetestaccess.h"
#include "platform/engine/sqliteconnection.h"
#include "platform/engine/recordset.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <optional>

#include <gtest/gtest.h>

using namespace korvis;
using namespace korvis::viewer;

namespace {

const QString NoReference = QStringLiteral("This record does not have a spatial reference");
const QString Indent = QString(30, QLatin1Char(' '));

QString invalidNumber(int total)
{
    return QStringLiteral("Invalid Record Number\r\nPlease enter an integer between : 1 and %1").arg(total);
}

/// The main window on a copy of the sample basin, and a catalogue selection made of chosen rows.
struct Browser : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    frmSpatial *spatial = nullptr;
    std::optional<test::TrackingDrawLog> drawLog;

    Browser()
    {
        spatial = test::startMainWindowHere();
        drawLog.emplace(*spatial->Map1);
        services.messages.clear();
    }
    ~Browser() override { test::resetViewerState(); }

    /// Fills catseltable with the master rows of a WHERE clause (in catalogue id order) and makes it
    /// the selection, as a query run does.
    void select(const QString &where)
    {
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
        CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM master WHERE ") + where
                             + QStringLiteral(" ORDER BY CiId"));
        CatalogueSelection = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM catseltable"));
        CurrentRecord = 1;
        PageRows = 0;
    }

    frmBrowser *open()
    {
        services.messages.clear();
        return ui::Forms::get<frmBrowser>();
    }

    static QString id(frmBrowser *) { return CatalogueSelection->Fields(QStringLiteral("CiId")).Value().toString(); }

    void typeNumber(frmBrowser *b, const QString &text)
    {
        b->txtRecordNumber->setText(text);
        b->txtRecordNumber->setFocus();
        int key = 'x';
        b->txtRecordNumber_KeyPress(key);  // other keys only edit the box
        emit b->txtRecordNumber->returnPressed();
    }

    std::vector<map::TrackingDrawCall> greenCalls() const
    {
        std::vector<map::TrackingDrawCall> out;
        for (const auto &call : drawLog->calls()) {
            if (call.featureSet && call.color == QColor(0, 128, 0))
                out.push_back(call);
        }
        return out;
    }
};

} // namespace

TEST_F(Browser, ShowsTheFirstRecordModallyAndHandsItsShapesToTheMap)
{
    select(QStringLiteral("CiId IN ('B00001', 'B00002', 'B00003')"));
    ResultFeatures = GeorefLayer->Records();
    bool seen = false;
    services.modal.expect<frmBrowser>([&](frmBrowser &b) {
        seen = true;
        EXPECT_EQ(b.Caption(), QStringLiteral("Single Catalogue Record Browser"));
        EXPECT_EQ(b.lblTotalRecords->text(), QStringLiteral("3"));
        EXPECT_EQ(b.txtRecordNumber->text(), QStringLiteral("1"));
        EXPECT_EQ(id(&b), QStringLiteral("B00001"));
        EXPECT_FALSE(b.cmdPrevious->isEnabled());
        EXPECT_TRUE(b.cmdNext->isEnabled());
        EXPECT_TRUE(b.cmdPrint->isEnabled());
        // Five reference rows, one of which names no shape: four shapes drawn green.
        ASSERT_TRUE(b.shaperecs);
        EXPECT_EQ(b.shaperecs->Count(), 4);
        EXPECT_TRUE(b.cmdINZOOM->isEnabled());
        const auto green = greenCalls();
        ASSERT_EQ(green.size(), 1u);
        EXPECT_EQ(green[0].shapeCount, 4);
        EXPECT_EQ(green[0].style, 0);
        EXPECT_TRUE(b.boxText(b.txtEntryDet).contains(QStringLiteral("Document Type: Technical or consultant's report\r\n")));
        EXPECT_TRUE(b.boxText(b.txtCitDet).startsWith(QStringLiteral("Citation ID: B00001\r\n")));
        EXPECT_TRUE(b.boxText(b.txtCitDet).contains(QStringLiteral("keywords: ")));
        EXPECT_TRUE(b.boxText(b.txtEntrySpec).startsWith(QStringLiteral("Title: ")));
    });
    ui::Forms::get<frmBrowser>()->showModal();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(services.messages.texts().isEmpty());
    // The browser clears the layer result so the map stops drawing it.
    EXPECT_FALSE(ResultFeatures);
    EXPECT_EQ(RecordTotal, 3);

    // Closed: the map draws no record shapes at its next refresh.
    EXPECT_FALSE(ui::Forms::isLoaded<frmBrowser>());
    spatial->Map1->TrackingLayer().Refresh(true);
    EXPECT_TRUE(greenCalls().empty());
}

TEST_F(Browser, StepsThroughTheSelectionAndFollowsTheRecordOnTheMap)
{
    select(QStringLiteral("CiId IN ('B00001', 'B00002', 'B00003')"));
    frmBrowser *b = open();
    ASSERT_TRUE(b->shaperecs);

    b->cmdNext->click();
    EXPECT_EQ(CurrentRecord, 2);
    EXPECT_EQ(b->txtRecordNumber->text(), QStringLiteral("2"));
    EXPECT_EQ(id(b), QStringLiteral("B00002"));
    // No reference rows: one message, no shapes, nothing green at the refresh.
    EXPECT_EQ(services.messages.texts(), QStringList{NoReference});
    EXPECT_FALSE(b->shaperecs);
    EXPECT_FALSE(b->cmdINZOOM->isEnabled());
    EXPECT_TRUE(greenCalls().empty());
    EXPECT_FALSE(b->boxText(b->txtEntryDet).contains(QStringLiteral("Spatial Reference: ")));
    EXPECT_TRUE(b->cmdPrevious->isEnabled());
    EXPECT_TRUE(b->cmdNext->isEnabled());

    b->cmdNext->click();
    EXPECT_EQ(id(b), QStringLiteral("B00003"));
    EXPECT_FALSE(b->cmdNext->isEnabled());
    // Five rows (one place three times): the first after the label, the others indented under it.
    const QString expected = QStringLiteral("Spatial Reference: NTS 1:250,000: 42H\r\n") + Indent
                             + QStringLiteral("Lakes: LAKE 10016\r\n") + Indent
                             + QStringLiteral("Wildlife Management Unit: WMU 22\r\n") + Indent
                             + QStringLiteral("Wildlife Management Unit: WMU 22\r\n") + Indent
                             + QStringLiteral("Wildlife Management Unit: WMU 22\r\n");
    EXPECT_TRUE(b->boxText(b->txtEntryDet).contains(expected)) << b->boxText(b->txtEntryDet).toStdString();
    ASSERT_TRUE(b->shaperecs);
    EXPECT_EQ(b->shaperecs->Count(), 3);
    ASSERT_EQ(greenCalls().size(), 1u);
    EXPECT_EQ(greenCalls()[0].shapeCount, 3);
    EXPECT_EQ(spatial->BrowserShapeRecs(), b->shaperecs);

    b->cmdPrevious->click();
    b->cmdPrevious->click();
    EXPECT_EQ(CurrentRecord, 1);
    EXPECT_EQ(id(b), QStringLiteral("B00001"));
    EXPECT_FALSE(b->cmdPrevious->isEnabled());
    EXPECT_EQ(services.messages.texts().size(), 2);  // B00002 passed twice
    // The reference statements the record lookups ran, with the record's id quoted.
    QStringList ran;
    for (const auto &entry : CatalogueDb->statementLog().entries())
        ran << entry.original;
    EXPECT_TRUE(ran.contains(QStringLiteral("SELECT * FROM reference WHERE citid = 'B00001'")));
    EXPECT_TRUE(ran.contains(QStringLiteral("SELECT * FROM reference WHERE CitId = 'B00001'")));
    EXPECT_TRUE(ran.contains(QStringLiteral("SELECT * FROM DocumentTypeTable WHERE DocumentTypeTable.[code] = 1")));
    // Each finds the record's references through reference's index on citid, whatever the case of
    // the column's name, not by reading the whole table.
    engine::SqliteConnection &connection = engine::DatabaseTestAccess::connection(*CatalogueDb);
    int lookups = 0;
    for (const auto &entry : CatalogueDb->statementLog().entries()) {
        if (!entry.original.startsWith(QLatin1String("SELECT * FROM reference WHERE")))
            continue;
        ++lookups;
        engine::SqliteStatement plan = connection.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + entry.executed);
        QString steps;
        while (plan.step())
            steps += plan.columnValue(3).toString() + QLatin1Char('\n');
        EXPECT_TRUE(steps.contains(QStringLiteral("USING INDEX citididx"))) << qPrintable(entry.executed + QLatin1Char('\n') + steps);
    }
    EXPECT_GE(lookups, 2);
}

TEST_F(Browser, JumpsByRecordNumberAndRefusesBadNumbers)
{
    select(QStringLiteral("CiId <= 'B00040'"));
    frmBrowser *b = open();
    ASSERT_EQ(RecordTotal, 40);
    b->cmdNext->click();  // on record 2
    services.messages.clear();
    const QString second = id(b);

    for (const char *bad : {"0", "-3", "41", "abc", "", "40000", "1e99", "7x"}) {
        SCOPED_TRACE(bad);
        services.messages.clear();
        typeNumber(b, QLatin1String(bad));
        EXPECT_EQ(services.messages.texts(), QStringList{invalidNumber(40)});
        EXPECT_EQ(b->txtRecordNumber->text(), QStringLiteral("2"));
        EXPECT_EQ(CurrentRecord, 2);
        EXPECT_EQ(id(b), second);
    }

    struct Case { const char *typed; int record; };
    for (const Case &c : {Case{" 7 ", 7}, Case{"6.6", 7}, Case{"7.5", 8}, Case{"6.5", 6}, Case{"40", 40}, Case{"1", 1}}) {
        SCOPED_TRACE(c.typed);
        typeNumber(b, QLatin1String(c.typed));
        EXPECT_EQ(CurrentRecord, c.record);
        EXPECT_EQ(b->txtRecordNumber->text(), QString::number(c.record));
        EXPECT_EQ(CatalogueSelection->AbsolutePosition(), c.record - 1);
        EXPECT_EQ(b->cmdNext->isEnabled(), c.record < 40);
        EXPECT_EQ(b->cmdPrevious->isEnabled(), c.record > 1);
    }
}

TEST_F(Browser, OpensOnThePageStartOfTheEightRecordBrowser)
{
    select(QStringLiteral("CiId <= 'B00019'"));
    struct Case { int current; int pageRows; int shown; };
    // The last case is a number left over from a larger selection: it opens on the first record.
    for (const Case &c : {Case{0, 0, 1}, Case{1, 0, 1}, Case{16, 8, 9}, Case{19, 3, 17}, Case{8, 8, 1}, Case{40, 8, 1}}) {
        SCOPED_TRACE(c.current);
        CurrentRecord = c.current;
        PageRows = c.pageRows;
        frmBrowser *b = open();
        EXPECT_EQ(CurrentRecord, c.shown);
        EXPECT_EQ(b->txtRecordNumber->text(), QString::number(c.shown));
        EXPECT_EQ(CatalogueSelection->AbsolutePosition(), c.shown - 1);
        b->Unload();
    }
}

TEST_F(Browser, WritesOnlyThePresentFieldsAndSurvivesOddRecords)
{
    // A record with only a title (and so no catalogue id), one whose document type has no
    // description, one whose type is not in the table, and an id with an apostrophe.
    CatalogueDb->Execute(QStringLiteral("INSERT INTO DocumentTypeTable (code) VALUES (77)"));
    CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
    CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable (Titl) VALUES ('Only a title')"));
    CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable (CiId, DcTy, Titl) VALUES ('X00001', 77, '')"));
    CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable (CiId, DcTy) VALUES ('X00002', 99)"));
    CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable (CiId) VALUES ('O''Brien')"));
    CatalogueSelection = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM catseltable"));
    CurrentRecord = 0;

    frmBrowser *b = open();
    EXPECT_EQ(services.messages.texts(), QStringList{NoReference});
    EXPECT_EQ(b->boxText(b->txtEntrySpec), QStringLiteral("Title: Only a title\r\n"));
    for (QPlainTextEdit *box : {b->txtPublInfo, b->txtEntryDet, b->txtCitDet})
        EXPECT_TRUE(b->boxText(box).isEmpty());
    for (QPushButton *button : {b->cmdNote, b->cmdAbstract, b->cmdAddress, b->cmdINZOOM})
        EXPECT_FALSE(button->isEnabled());

    b->cmdNext->click();
    EXPECT_EQ(b->boxText(b->txtEntrySpec), QStringLiteral("Title: \r\n"));  // an empty text keeps its label
    EXPECT_EQ(b->boxText(b->txtEntryDet), QStringLiteral("Document Type: \r\n"));
    EXPECT_EQ(b->boxText(b->txtCitDet), QStringLiteral("Citation ID: X00001\r\n"));

    b->cmdNext->click();
    EXPECT_EQ(b->boxText(b->txtEntryDet), QStringLiteral("Document Type: 99\r\n"));

    b->cmdNext->click();
    EXPECT_EQ(b->boxText(b->txtCitDet), QStringLiteral("Citation ID: O'Brien\r\n"));
    EXPECT_EQ(services.messages.texts().size(), 4);
    bool quoted = false;
    for (const auto &entry : CatalogueDb->statementLog().entries())
        quoted |= entry.original == QStringLiteral("SELECT * FROM reference WHERE citid = 'O''Brien'");
    EXPECT_TRUE(quoted);
}

TEST_F(Browser, ReferencesWithoutShapesLeaveNothingToZoomTo)
{
    // G00001 has a reference row with no shape number; point B00002 at the place no shape holds.
    CatalogueDb->Execute(QStringLiteral("INSERT INTO reference (citid, [unique], PlaceTypeCode) VALUES ('B00002', 99999, 'Lakes: VANISHED LAKE')"));
    select(QStringLiteral("CiId IN ('B00002', 'G00001')"));
    frmBrowser *b = open();
    EXPECT_EQ(services.messages.texts(), QStringList{NoReference});
    EXPECT_FALSE(b->shaperecs);
    EXPECT_FALSE(b->cmdINZOOM->isEnabled());
    EXPECT_TRUE(b->boxText(b->txtEntryDet).contains(QStringLiteral("Spatial Reference: Lakes: VANISHED LAKE\r\n")));

    b->cmdNext->click();
    EXPECT_EQ(id(b), QStringLiteral("G00001"));
    // The row without a shape number is passed over; the other three rows still find their shapes.
    ASSERT_TRUE(b->shaperecs);
    EXPECT_EQ(b->shaperecs->Count(), 3);
    EXPECT_TRUE(b->cmdINZOOM->isEnabled());
    EXPECT_EQ(services.messages.texts().size(), 1);

    // Pressed anyway (by code) with nothing to zoom to: the view stays.
    b->shaperecs = nullptr;
    const map::Rectangle before = spatial->Map1->Extent();
    b->cmdINZOOM_Click();
    EXPECT_EQ(spatial->Map1->Extent(), before);
    EXPECT_FALSE(b->rect);
}

TEST_F(Browser, ZoomsToTheRecordAndBack)
{
    map::MapControl *map = spatial->Map1;
    const map::Rectangle full = map->FullExtent();
    select(QStringLiteral("CiId IN ('B00001', 'B00003')"));

    // Zoomed in on all sides: showing a record resets the view to the full extent.
    map::Rectangle inner = full;
    inner.scale(0.5);
    map->setExtent(inner);
    frmBrowser *b = open();
    EXPECT_EQ(map->Extent(), full);

    // One edge on the full extent's edge: the view stays.
    map::Rectangle oneEdge(full.Left(), full.Top() - 1000, full.Right() - 1000, full.Bottom() + 1000);
    map->setExtent(oneEdge);
    b->cmdNext->click();
    EXPECT_EQ(map->Extent(), oneEdge);

    // The union of the record's shapes, then half-way to the view when it is smaller.
    map->setExtent(full);
    double l = 1e300, t = -1e300, r = -1e300, bo = 1e300;
    for (b->shaperecs->MoveFirst(); !b->shaperecs->Eof(); b->shaperecs->MoveNext()) {
        const map::Rectangle e = b->shaperecs->shape().Extent();
        l = std::min(l, e.Left()); r = std::max(r, e.Right());
        bo = std::min(bo, e.Bottom()); t = std::max(t, e.Top());
    }
    korvis::test::MapDrawCounts counts(*map);
    b->cmdINZOOM->click();
    ASSERT_TRUE(b->rect);
    const map::Rectangle expected(l + (full.Left() - l) / 2, t + (full.Top() - t) / 2, r + (full.Right() - r) / 2,
                                  bo + (full.Bottom() - bo) / 2);
    EXPECT_EQ(*b->rect, expected);
    EXPECT_EQ(map->Extent(), expected);
    EXPECT_GT(counts.trackingPasses, 0);
    EXPECT_EQ(greenCalls().size(), 1u);

    // A view smaller than the union: the view becomes the union itself.
    map->setExtent(map::Rectangle(l, bo + 1, l + 1, bo));
    b->cmdINZOOM->click();
    EXPECT_EQ(map->Extent(), map::Rectangle(l, t, r, bo));

    // Zoom out twice: 2.25 times the view about its centre; nothing else changes.
    const map::Rectangle start = map->Extent();
    const auto shapes = b->shaperecs;
    b->cmdZoomOut->click();
    b->cmdZoomOut->click();
    EXPECT_NEAR(map->Extent().Width(), start.Width() * 2.25, 1e-6 * start.Width());
    EXPECT_NEAR(map->Extent().Height(), start.Height() * 2.25, 1e-6 * start.Height());
    EXPECT_NEAR(map->Extent().center().X(), start.center().X(), 1e-6);
    EXPECT_EQ(b->shaperecs, shapes);
    EXPECT_TRUE(b->cmdINZOOM->isEnabled());

    b->cmdFullExt->click();
    EXPECT_EQ(map->Extent(), full);
}

TEST_F(Browser, ClosingDropsTheShapesAndTheTextViewer)
{
    select(QStringLiteral("CiId = 'B00001'"));
    frmBrowser *b = open();
    EXPECT_EQ(b->lblTotalRecords->text(), QStringLiteral("1"));
    EXPECT_FALSE(b->cmdNext->isEnabled());
    EXPECT_FALSE(b->cmdPrevious->isEnabled());
    ui::Forms::get<frmViewText>();
    ASSERT_TRUE(b->shaperecs);
    b->Unload();
    EXPECT_FALSE(b->shaperecs);
    EXPECT_FALSE(ui::Forms::isLoaded<frmViewText>());
    EXPECT_FALSE(ui::Forms::isLoaded<frmBrowser>());
}

TEST_F(Browser, AnEmptySelectionOpensWithoutARecord)
{
    select(QStringLiteral("CiId = 'none such'"));
    frmBrowser *b = open();
    EXPECT_EQ(RecordTotal, 0);
    EXPECT_EQ(b->lblTotalRecords->text(), QStringLiteral("0"));
    EXPECT_TRUE(services.messages.texts().isEmpty());
    EXPECT_FALSE(b->cmdNext->isEnabled());
    EXPECT_FALSE(b->cmdPrint->isEnabled());
    typeNumber(b, QStringLiteral("1"));
    EXPECT_EQ(services.messages.texts(), QStringList{invalidNumber(0)});
}

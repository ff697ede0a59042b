/*
 * Drives the eight-panel catalogue browser over made-up selections from the CatalogueRecords
 * fixture. It checks which page opens, how paging moves the shared CurrentRecord, PageRows and
 * selection cursor, how a panel writes out a record's fields, and how the form hands over to and
 * from the single-record browser. Each test builds its records, then calls selectAll to set the
 * globals the form reads. Only then does it get the form, which has already filled its panels by
 * the time the checks run. The label helpers compare a whole page as one list, so a failure shows
 * every panel at once.
 */
#include "tests/viewer/browsefixture.h"

#include "viewer/catalogue/frmbrowmulti.h"
#include "viewer/catalogue/frmbrowser.h"
#include "viewer/workspace/frmviewtext.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace korvis;
using namespace korvis::viewer;

namespace {

struct Multi : test::CatalogueRecords
{
    /// The record labels of the eight panels.
    static QStringList labels(const frmBrowMulti &m)
    {
        QStringList out;
        // Panels are numbered from 1, so the loop runs from 1 to kPanels inclusive and never reads
        // index 0.
        for (int k = 1; k <= frmBrowMulti::kPanels; ++k)
            out << m.lblRecord[k]->text();
        return out;
    }

    // Gives the labels a page from first to last should show, padded with empty labels for the
    // unused panels. With eight panels, (9, 12) gives Record: 9 to Record: 12 followed by four
    // empty strings.
    static QStringList expectedLabels(int first, int last)
    {
        QStringList out;
        for (int n = first; n <= last; ++n)
            out << QStringLiteral("Record: %1").arg(n);
        while (out.size() < frmBrowMulti::kPanels)
            out << QString();
        return out;
    }
};

} // namespace

TEST_F(Multi, OpensOnThePageThatHoldsTheCurrentRecord)
{
    // total is the number of rows left in the selection and current is the CurrentRecord handed to
    // the form. first and last are the record numbers of the page it should show, and next and
    // previous say whether those buttons should be enabled.
    struct Case
    {
        int total, current, first, last;
        bool next, previous;
    };
    // Pages hold eight records, so the form opens on the page that contains current. Records 9 and
    // 16 of 16 open on 9 to 16, while 8 opens on 1 to 8, and a current of 0 falls back to the
    // first page.
    const Case cases[] = {
        // Largest selection first: each case cuts the records down to its total.
        {16, 8, 1, 8, true, false},   {16, 9, 9, 16, false, true}, {16, 16, 9, 16, false, true},
        {16, 1, 1, 8, true, false},   {16, 0, 1, 8, true, false},  {12, 12, 9, 12, false, true},
        {9, 3, 1, 8, true, false},    {5, 3, 1, 5, false, false},
    };
    addTitledRecords(16);
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 records at %2").arg(c.total).arg(c.current).toStdString());
        // Zero padding makes the string comparison follow the numbers, so a total of 12 deletes
        // X00013 to X00016 and keeps the rest.
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable WHERE CiId > '%1'").arg(idOf(c.total)));
        // Reopens the selection so that RecordTotal counts only the rows left after the delete.
        selectAll(c.current);
        auto *m = ui::Forms::get<frmBrowMulti>();
        EXPECT_EQ(m->Caption(), QStringLiteral("Multi-Record Catalogue Browser"));
        EXPECT_EQ(m->lblNumberRecords->text(), QStringLiteral("Number Of Records: %1").arg(c.total));
        EXPECT_EQ(labels(*m), expectedLabels(c.first, c.last));
        // Once loaded, CurrentRecord is the page's last record and the cursor rests on it. The
        // 12-of-12 case, for example, leaves CurrentRecord 12, PageRows 4 and the cursor on
        // X00012.
        EXPECT_EQ(CurrentRecord, c.last);
        EXPECT_EQ(PageRows, c.last - c.first + 1);
        EXPECT_EQ(cursorId(), idOf(c.last));
        EXPECT_EQ(m->cmdNextRecords->isEnabled(), c.next);
        EXPECT_EQ(m->cmdPreviousRecords->isEnabled(), c.previous);
        // Panels after the last filled one, from PageRows + 1 up to the eighth, stay blank with
        // their address button off.
        for (int k = c.last - c.first + 2; k <= frmBrowMulti::kPanels; ++k) {
            EXPECT_TRUE(m->recordText(k).isEmpty());
            EXPECT_FALSE(m->cmdAddress[k]->isEnabled());
        }
        EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
        // Unloaded so that the next case loads a fresh form from the smaller selection.
        ui::Forms::unload<frmBrowMulti>();
    }
}

TEST_F(Multi, PagesForwardAndBackFromAShortLastPage)
{
    addTitledRecords(9);
    // Current 3 opens on records 1 to 8, so Next leads to a last page that holds record 9 alone.
    selectAll(3);
    auto *m = ui::Forms::get<frmBrowMulti>();
    m->cmdNextRecords->click();
    EXPECT_EQ(labels(*m), expectedLabels(9, 9));
    // A panel writes only the fields its record holds, each as a label and value ending in CR LF.
    EXPECT_EQ(m->recordText(1), QStringLiteral("Title: Title 9\r\nCitation ID: X00009\r\n"));
    EXPECT_FALSE(m->cmdNextRecords->isEnabled());
    EXPECT_TRUE(m->cmdPreviousRecords->isEnabled());
    EXPECT_EQ(CurrentRecord, 9);
    EXPECT_EQ(PageRows, 1);

    // Going back from the short page lands on a full page again, with CurrentRecord and the cursor
    // on its last record, 8.
    m->cmdPreviousRecords->click();
    EXPECT_EQ(labels(*m), expectedLabels(1, 8));
    EXPECT_EQ(CurrentRecord, 8);
    EXPECT_EQ(cursorId(), idOf(8));
    EXPECT_TRUE(m->cmdNextRecords->isEnabled());
    EXPECT_FALSE(m->cmdPreviousRecords->isEnabled());
}

TEST_F(Multi, PanelShowsEveryFieldInItsOrderWithTypeAndReferences)
{
    // Record 1 holds every shown column. Copy is an empty string but still gets its line, and DcTy
    // 1 is written as its document type name. Note and AdWk only enable buttons and never appear
    // in the text.
    addRecord(1,
              {"Titl", "Auth", "AuRo", "Affl", "Edition", "Titlj", "Publ", "Date", "Copy", "VoID", "IsID", "Cons",
               "Loc", "Size", "Scal", "SrTi", "DcTy", "Desc", "Note", "AdWk"},
              {"'T'", "'A'", "'R'", "'F'", "'E'", "'J'", "'P'", "'1999'", "''", "'V'", "'I'", "'C'", "'L'", "'S'",
               "'1:50'", "'ST'", "1", "'fish, lakes'", "'n'", "'901'"});
    addRecord(2, {QStringLiteral("DcTy")}, {QStringLiteral("777")});
    addRecord(3);
    // Record 3 is replaced by a row with no id and a Null title, which ORDER BY CiId puts ahead of
    // X00001.
    CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable WHERE CiId = '%1'").arg(idOf(3)));
    CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable (Titl) VALUES (NULL)"));
    for (const char *place : {"Lakes: LAKE 1", "WMU 2", "WMU 3"}) {
        CatalogueDb->Execute(QStringLiteral("INSERT INTO reference (citid, [unique], PlaceTypeCode) VALUES ('%1', 1, '%2')")
                                 .arg(idOf(1), QLatin1String(place)));
    }
    selectAll();
    auto *m = ui::Forms::get<frmBrowMulti>();
    // Three rows fit on one page, so panels 1 to 3 hold the Null row, record 1 and record 2.
    ASSERT_EQ(PageRows, 3);
    // The record of Nulls only sorts first: its label, an empty box and no buttons.
    EXPECT_EQ(m->lblRecord[1]->text(), QStringLiteral("Record: 1"));
    EXPECT_TRUE(m->recordText(1).isEmpty());
    EXPECT_FALSE(m->cmdNotes[1]->isEnabled() || m->cmdAbstract[1]->isEnabled() || m->cmdAddress[1]->isEnabled());
    // Reference rows after the first are indented 30 spaces under the first, and Desc closes the
    // text as keywords.
    const QString indent(30, QLatin1Char(' '));
    EXPECT_EQ(m->recordText(2).toStdString(),
              QStringLiteral("Title: T\r\nAuthor: A\r\nAuthor Role: R\r\nAffiliation: F\r\nCitation ID: X00001\r\n"
                             "Edition: E\r\nTitle Journal: J\r\nPublisher: P\r\nDate: 1999\r\nCopyright Date: \r\n"
                             "Volume ID: V\r\nIssue ID: I\r\nConstraint: C\r\nLocation In Work: L\r\nSize: S\r\n"
                             "Scale: 1:50\r\nSeries Title: ST\r\nDocument Type: Technical or consultant's report\r\n"
                             "Spatial Reference: Lakes: LAKE 1\r\n")
                  .toStdString()
                  + indent.toStdString() + "WMU 2\r\n" + indent.toStdString() + "WMU 3\r\nkeywords: fish, lakes\r\n");
    // Note has a value and AdWk names a contact, but there is no Abst, so Notes and Address are on
    // and Abstract is off.
    EXPECT_TRUE(m->cmdNotes[2]->isEnabled());
    EXPECT_FALSE(m->cmdAbstract[2]->isEnabled());
    EXPECT_TRUE(m->cmdAddress[2]->isEnabled());
    // An unknown document type shows its code.
    EXPECT_EQ(m->recordText(3), QStringLiteral("Citation ID: X00002\r\nDocument Type: 777\r\n"));
}

TEST_F(Multi, BrowsersHandOverWithoutNestingAndKeepThePlace)
{
    // Twenty records give pages 1 to 8, 9 to 16 and 17 to 20. The queued scripts run one per modal
    // showing, in order.
    addTitledRecords(20);
    selectAll();
    QStringList path;
    services.modal.expect<frmBrowser>([&](frmBrowser &b) {
        // A depth of 1 inside every script shows that each hand-over closes one form before
        // showing the next, rather than stacking dialogs.
        EXPECT_EQ(services.modal.depth(), 1);
        // Nine clicks from record 1 reach record 10.
        for (int i = 0; i < 9; ++i)
            b.cmdNext->click();
        path << b.txtRecordNumber->text();
        b.CMDMulti->click();
    });
    // Record 10 is on the second page, so this opens on 9 to 16. Going back then shows that page's
    // first record, 9, rather than 10.
    services.modal.expect<frmBrowMulti>([&](frmBrowMulti &m) {
        EXPECT_EQ(services.modal.depth(), 1);
        path << m.lblRecord[1]->text() << m.lblRecord[8]->text();
        m.CMDSingleBrowser->click();
    });
    services.modal.expect<frmBrowser>([&](frmBrowser &b) {
        EXPECT_EQ(services.modal.depth(), 1);
        path << b.txtRecordNumber->text();
        b.CMDMulti->click();
    });
    // Next Records moves to the short last page, 17 to 20, and the single browser then opens on
    // its first record.
    services.modal.expect<frmBrowMulti>([&](frmBrowMulti &m) {
        m.cmdNextRecords->click();
        path << m.lblRecord[1]->text() << m.lblRecord[4]->text();
        m.CMDSingleBrowser->click();
    });
    // This script returns without handing over, so ShowCatalogueBrowser returns once it ends.
    services.modal.expect<frmBrowser>([&](frmBrowser &b) { path << b.txtRecordNumber->text(); });
    ShowCatalogueBrowser();

    EXPECT_EQ(path, (QStringList{"10", "Record: 9", "Record: 16", "9", "Record: 17", "Record: 20", "17"}));
    EXPECT_EQ(services.modal.shown(),
              (QStringList{"frmBrowser", "frmBrowMulti", "frmBrowser", "frmBrowMulti", "frmBrowser"}));
    // Every queued script was used up.
    EXPECT_EQ(services.modal.pendingScripts(), 0);
    EXPECT_FALSE(ui::Forms::isLoaded<frmBrowser>());
    EXPECT_FALSE(ui::Forms::isLoaded<frmBrowMulti>());
}

TEST_F(Multi, ABrowserShownOnItsOwnStillHandsOver)
{
    addTitledRecords(3);
    selectAll();
    // The single browser is shown directly rather than through ShowCatalogueBrowser, and the
    // hand-over still works.
    services.modal.expect<frmBrowser>([](frmBrowser &b) { b.CMDMulti->click(); });
    services.modal.expect<frmBrowMulti>([&](frmBrowMulti &m) {
        EXPECT_EQ(PageRows, 3);
        // Closing by the title bar ends the browsing; the viewer goes with it.
        ui::Forms::get<frmViewText>();
        m.close();
    });
    ui::Forms::get<frmBrowser>()->showModal();
    // Closing by the title bar does not return to the single browser, so only two showings are
    // recorded.
    EXPECT_EQ(services.modal.shown(), (QStringList{"frmBrowser", "frmBrowMulti"}));
    EXPECT_FALSE(ui::Forms::isLoaded<frmBrowMulti>());
    EXPECT_FALSE(ui::Forms::isLoaded<frmViewText>());
}

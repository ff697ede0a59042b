/*
 * Checks the abstract, note and address viewers opened from the single-record browser and from the
 * eight-panel browser. A queued modal script captures what the text viewer holds at the moment it
 * is shown, including the record under the selection cursor. This lets the tests check what was
 * shown apart from where the cursor ends up. Address lookups go through the addsort rows that
 * addContacts writes. The cases cover a missing contact, an id with a quote, duplicate contact ids
 * and a contact with nothing to show.
 */
#include "tests/viewer/browsefixture.h"

#include "viewer/catalogue/frmbrowmulti.h"
#include "viewer/catalogue/frmbrowser.h"
#include "viewer/start/textwrap.h"
#include "viewer/workspace/frmviewtext.h"

#include <QLabel>
#include <QPushButton>

using namespace korvis;
using namespace korvis::viewer;

namespace {

/// What the text viewer showed when it was shown modally.
struct Viewed
{
    // caption is the window title and title the label above the text. cursor is the catalogue id
    // under the selection cursor while the viewer was up.
    QString caption;
    QString title;
    QString text;
    QString cursor;
};

struct Views : test::CatalogueRecords
{
    /// Queues a script that records the next showing of the text viewer.
    void expectViewer(std::vector<Viewed> &into)
    {
        // Captures the caller's vector by reference, so the vector must outlive the showing. Each
        // script is used up by one showing, so tests queue one per expected view.
        services.modal.expect<frmViewText>([&into](frmViewText &v) {
            into.push_back({v.Caption(), v.lblTitle->text(), v.Text(), cursorId()});
        });
    }

    void addContacts()
    {
        // Contact 901 has an empty city, which still gets its line, and its tdd_tel never appears
        // in the shown text.
        CatalogueDb->Execute(QStringLiteral(
            "INSERT INTO addsort (con_id, cont_pe, address, city, voice_tel, tdd_tel) VALUES "
            "('901', 'Ann Lee', '12 Main Street', '', '705-555-0101', '705-555-0199')"));
        // Twin ids: the first counts.
        CatalogueDb->Execute(QStringLiteral("INSERT INTO addsort (con_id, cont_pe) VALUES ('901', 'Second Ann')"));
        // Found, but nothing shown.
        CatalogueDb->Execute(QStringLiteral("INSERT INTO addsort (con_id, tdd_tel) VALUES ('902', '705-555-0000')"));
    }
};

// The expected address text for contact 901: four labelled lines, with no line for tdd_tel.
const QString AnnLines = QStringLiteral("Contact Person: Ann Lee\r\nAddress: 12 Main Street\r\nCity: \r\n"
                                        "Telephone: 705-555-0101\r\n");

} // namespace

TEST_F(Views, SingleBrowserShowsAbstractNoteAndAddressOfTheRecordShown)
{
    addContacts();
    // Fifty a's, a space and fifty b's. WrapText breaks after the space, giving the two-line text
    // checked below.
    const QString longAbstract = QString(50, QLatin1Char('a')) + QLatin1Char(' ') + QString(50, QLatin1Char('b'));
    addRecord(1, {QStringLiteral("Titl")}, {QStringLiteral("'One'")});
    addRecord(2, {QStringLiteral("Abst"), QStringLiteral("Note"), QStringLiteral("AdWk")},
              {QLatin1Char('\'') + longAbstract + QLatin1Char('\''), QStringLiteral("'A short note'"),
               QStringLiteral("'901'")});
    selectAll();
    frmBrowser *b = ui::Forms::get<frmBrowser>();
    // Record 1 has no abstract and no contact, so these buttons turn on only once Next shows
    // record 2.
    EXPECT_FALSE(b->cmdAbstract->isEnabled());
    EXPECT_FALSE(b->cmdAddress->isEnabled());
    b->cmdNext->click();
    ASSERT_TRUE(b->cmdAbstract->isEnabled());
    ASSERT_TRUE(b->cmdNote->isEnabled());
    ASSERT_TRUE(b->cmdAddress->isEnabled());
    // Cleared so that the final check sees only messages raised by the three views.
    services.messages.clear();

    std::vector<Viewed> seen;
    expectViewer(seen);
    expectViewer(seen);
    expectViewer(seen);
    // Each click uses up the next queued script in order, so seen[0] to seen[2] are the abstract,
    // note and address.
    b->cmdAbstract->click();
    b->cmdNote->click();
    b->cmdAddress->click();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Abstract"));
    EXPECT_EQ(seen[0].title, QStringLiteral("Abstract for Record #2"));
    EXPECT_EQ(seen[0].text, WrapText(longAbstract));
    EXPECT_EQ(seen[0].text, QString(50, QLatin1Char('a')) + QStringLiteral(" \r\n") + QString(50, QLatin1Char('b')));
    EXPECT_EQ(seen[1].caption, QStringLiteral("Note"));
    EXPECT_EQ(seen[1].title, QStringLiteral("Note for Record #2"));
    EXPECT_EQ(seen[1].text, QStringLiteral("A short note"));
    EXPECT_EQ(seen[2].caption, QStringLiteral("Address"));
    EXPECT_EQ(seen[2].title, QStringLiteral("Address for Record #2"));
    EXPECT_EQ(seen[2].text, AnnLines);
    EXPECT_TRUE(services.messages.texts().isEmpty());
    EXPECT_EQ(CurrentRecord, 2);
    EXPECT_EQ(cursorId(), idOf(2));
}

TEST_F(Views, SingleBrowserReportsAMissingAddressAndOpensAnEmptyOne)
{
    addContacts();
    // No such contact; an id with a quote in it; a contact whose shown columns are all Null.
    addRecord(1, {QStringLiteral("AdWk")}, {QStringLiteral("'999'")});
    // '9''1' is the SQL literal for 9'1, an id with a quote in it. It is looked up and simply not
    // found.
    addRecord(2, {QStringLiteral("AdWk")}, {QStringLiteral("'9''1'")});
    addRecord(3, {QStringLiteral("AdWk")}, {QStringLiteral("'902'")});
    selectAll();
    frmBrowser *b = ui::Forms::get<frmBrowser>();

    // Records 1 and 2 both fail the lookup, and each pass steps on to the next record.
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        services.messages.clear();
        b->cmdAddress->click();
        EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("No Source of information record found")});
        // The failed lookup happens before any showing, so no modal script runs.
        EXPECT_TRUE(services.modal.shown().isEmpty());
        // The viewer was made ready but stays hidden with an empty text.
        auto *viewer = ui::Forms::get<frmViewText>();
        EXPECT_EQ(viewer->Caption(), QStringLiteral("Address"));
        EXPECT_EQ(viewer->lblTitle->text(), QStringLiteral("Address for Record #%1").arg(n));
        EXPECT_TRUE(viewer->Text().isEmpty());
        b->cmdNext->click();
    }

    // Record 3's contact 902 is found but holds only tdd_tel, so the viewer is shown with an empty
    // text and no message.
    std::vector<Viewed> seen;
    expectViewer(seen);
    services.messages.clear();
    b->cmdAddress->click();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QString());
    EXPECT_TRUE(services.messages.texts().isEmpty());
}

TEST_F(Views, PanelViewsActOnThePanelRecordAndPutTheCursorBack)
{
    addContacts();
    for (int n = 1; n <= 12; ++n) {
        addRecord(n, {QStringLiteral("Titl"), QStringLiteral("Abst"), QStringLiteral("Note")},
                  {QStringLiteral("'Title %1'").arg(n), QStringLiteral("'Abstract %1'").arg(n),
                   QStringLiteral("'Note %1'").arg(n)});
    }
    // Record 1 points at contact 901 and record 9 at 999, which addsort lacks.
    CatalogueDb->Execute(QStringLiteral("UPDATE catseltable SET AdWk = '901' WHERE CiId = '%1'").arg(idOf(1)));
    CatalogueDb->Execute(QStringLiteral("UPDATE catseltable SET AdWk = '999' WHERE CiId = '%1'").arg(idOf(9)));
    selectAll();
    auto *m = ui::Forms::get<frmBrowMulti>();
    // The selection opens on record 1, so the page is 1 to 8 and the cursor rests on record 8, the
    // page's last.
    ASSERT_EQ(PageRows, 8);
    ASSERT_EQ(CurrentRecord, 8);

    // A panel button moves the cursor to its panel's record while the viewer is up, which the
    // cursor field records, and then moves it back.
    std::vector<Viewed> seen;
    expectViewer(seen);
    expectViewer(seen);
    expectViewer(seen);
    m->cmdAbstract[1]->click();  // seven back
    m->cmdNotes[8]->click();     // no move at all
    m->cmdAddress[1]->click();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Abstract"));
    EXPECT_EQ(seen[0].title, QStringLiteral("Abstract for Record #1"));
    EXPECT_EQ(seen[0].text, QStringLiteral("Abstract 1"));
    EXPECT_EQ(seen[0].cursor, idOf(1));
    EXPECT_EQ(seen[1].caption, QStringLiteral("Note"));
    EXPECT_EQ(seen[1].title, QStringLiteral("Note for Record #8"));
    EXPECT_EQ(seen[1].text, QStringLiteral("Note 8"));
    EXPECT_EQ(seen[2].title, QStringLiteral("Address for Record #1"));
    // This window spells one label its own way.
    EXPECT_EQ(seen[2].text, QString(AnnLines).replace(QStringLiteral("Address: "), QStringLiteral("Adress: ")));
    // After all three views, the cursor, CurrentRecord and PageRows are as they were before the
    // first.
    EXPECT_EQ(cursorId(), idOf(8));
    EXPECT_EQ(CurrentRecord, 8);
    EXPECT_EQ(PageRows, 8);

    // Next Records behaves as if no view had been opened.
    m->cmdNextRecords->click();
    EXPECT_EQ(m->lblRecord[1]->text(), QStringLiteral("Record: 9"));
    // Record 9 heads this four-record page. Its address button is enabled because AdWk is set,
    // even though no contact matches.
    ASSERT_EQ(PageRows, 4);
    // A missing address on the last page: nothing shown, nothing said, cursor back.
    ASSERT_TRUE(m->cmdAddress[1]->isEnabled());
    services.messages.clear();
    m->cmdAddress[1]->click();
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(services.messages.texts().isEmpty());
    // The cursor returns to X00012, the last record of this page, and not to X00008.
    EXPECT_EQ(cursorId(), idOf(12));
    // A disabled panel does nothing even when its handler is called.
    m->cmdAbstract_Click(6);
    EXPECT_EQ(seen.size(), 3u);
}

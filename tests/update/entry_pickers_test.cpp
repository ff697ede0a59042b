/*
 * Tests each list picker that the catalogue entry form opens: publishers, larger-work citations,
 * addresses of work, document types and keywords. inForm answers the no-reference question with
 * Yes and runs a body inside the open form. Each body registers a frmListValues handler before
 * clicking the form's button, then checks the listed rows and what lands in the box.
 * update::PickListIds runs parallel to the list rows and carries the id of each one, and it is
 * empty again once a pick is made. New document types and keywords must reach both databases.
 */
#include "tests/update/entryfixture.h"

#include "update/entry/entryrules.h"
#include "update/entry/frmaddinput.h"
#include "update/entry/frmcatinput.h"
#include "update/entry/frmdctyinput.h"
#include "update/entry/frmlistvalues.h"
#include "update/entry/pickresults.h"

#include "platform/ui/maskededit.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <utility>
#include <vector>

using namespace korvis;
using update::frmAddInput;
using update::frmCatInput;
using update::frmDcTyInput;
using update::frmListValues;

namespace {

// Texts of all the list's items, in displayed order.
QStringList rows(const QListWidget &list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.item(i)->text();
    return texts;
}

// True when each neighbour pair is in order ignoring case; empty and single-item lists count as
// sorted.
bool sortedWithoutCase(const QStringList &texts)
{
    for (int i = 1; i < texts.size(); ++i) {
        if (texts[i - 1].compare(texts[i], Qt::CaseInsensitive) > 0)
            return false;
    }
    return true;
}

struct Pickers : test::EntryFixture
{
    /// Opens the entry form and runs `work` in it.
    void inForm(const std::function<void(frmCatInput &)> &work)
    {
        // No reference is chosen in these tests, so the Continue question is answered first.
        services.messages.answerNext(ui::MsgBoxResult::Yes);
        services.modal.expect<frmCatInput>([&](frmCatInput &f) { work(f); });
        w->CMD_UseRef->click();
    }
};

} // namespace

// Publishers differing only in case, blank and empty values and Nulls: each case group is one row,
// empty and Null values none; the list is sorted without regard to case.
TEST_F(Pickers, DistinctValuesOverNullsBlanksAndCaseVariants)
{
    start([] {
        test::SqliteTestDb db(update::kCatalogueFile);
        // Nulls about one publisher in seven, then adds three case variants of one name, an empty
        // value, a blank value and a Null.
        db.must(QStringLiteral("UPDATE master SET Publ = NULL WHERE rowid % 7 = 0; "
                               "INSERT INTO master (ciid, Publ) VALUES ('X00001', 'Geology'), ('X00002', 'GEOLOGY'), "
                               "('X00003', 'geology'), ('X00004', ''), ('X00005', '   '), ('X00006', NULL)"));
    });
    test::SqliteTestDb db(update::kCatalogueFile);
    QSet<QString> expected;
    for (const QVariant &value : db.must(QStringLiteral("SELECT Publ FROM master")).column()) {
        // Three spaces count as a value; only Null and "" are left out. Upper-casing folds the
        // case variants into one entry.
        if (!value.isNull() && !value.toString().isEmpty())
            expected.insert(value.toString().toUpper());
    }

    inForm([&](frmCatInput &f) {
        f.Publ->setText(QStringLiteral("typed"));
        services.modal.expect<frmListValues>([&](frmListValues &p) {
            EXPECT_EQ(p.Caption(), QStringLiteral("Select A Publisher"));
            // Publishers offer no "new value" button.
            EXPECT_FALSE(p.Command3->isVisibleTo(&p));
            const QStringList listed = rows(*p.ValueList);
            QSet<QString> upper;
            for (const QString &text : listed)
                upper.insert(text.toUpper());
            EXPECT_EQ(upper.size(), listed.size()) << "one row per case group";
            EXPECT_EQ(upper, expected);
            // A blank value is kept as its own row, while the empty value is not listed.
            EXPECT_TRUE(listed.contains(QStringLiteral("   ")));
            EXPECT_FALSE(listed.contains(QString()));
            EXPECT_TRUE(sortedWithoutCase(listed));
            p.Command1->click(); // Done without a selection acts as Cancel
        });
        f.cmdPubl->click();
        // Done with no selection left the typed text in place.
        EXPECT_EQ(f.Publ->text(), QStringLiteral("typed"));

        services.modal.expect<frmListValues>([](frmListValues &p) {
            const int at = rows(*p.ValueList).indexOf(QStringLiteral("   "));
            p.ValueList->setCurrentRow(at);
            p.Command1->click();
        });
        f.cmdPubl->click();
        // Picking the blank row puts the three spaces into the box unchanged.
        EXPECT_EQ(f.Publ->text(), QStringLiteral("   "));
    });
}

TEST_F(Pickers, CitationsListEveryIdButNull)
{
    start([] {
        // A master row with a Null ciid must not appear among the citations.
        test::SqliteTestDb(update::kCatalogueFile).must(QStringLiteral("INSERT INTO master (Titl) VALUES ('no id')"));
    });
    const QVariantList stored =
        test::SqliteTestDb(update::kCatalogueFile).must(QStringLiteral("SELECT ciid FROM master WHERE ciid IS NOT NULL")).column();
    inForm([&](frmCatInput &f) {
        services.modal.expect<frmListValues>([&](frmListValues &p) {
            EXPECT_EQ(p.Caption(), QStringLiteral("Select A Larger Than Work Citation"));
            // Exactly one row per non-Null ciid, so no duplicate folding is expected here.
            EXPECT_EQ(p.ValueList->count(), stored.size());
            p.ValueList->setCurrentRow(3);
            p.Command1->click();
        });
        f.cmdCoPh->click();
        // The box gets the picked row's id, one of those stored.
        EXPECT_TRUE(stored.contains(QVariant(f.CoPh->text())));
    });
}

// Each address row lists its non-empty parts; the id handed back is that very row's, whatever its
// place in the sorted list; a row without any part is listed empty and can be chosen.
TEST_F(Pickers, AddressRowsAndTheirIds)
{
    start([] {
        // An address row with a Null id must be left out of the list.
        test::SqliteTestDb(update::kCatalogueFile).must(QStringLiteral("INSERT INTO addsort (con_id, cont_or) VALUES (NULL, 'No id Ltd.')"));
    });
    test::SqliteTestDb db(update::kCatalogueFile);
    std::vector<std::pair<QString, QString>> expected; // id, text
    for (const QVariantList &row :
         db.must(QStringLiteral("SELECT con_id, cont_or, cont_so, address, cont_pe, cont_po FROM addsort WHERE con_id IS NOT NULL")).rows)
        expected.emplace_back(row[0].toString(), update::joinedParts(row.mid(1)));
    std::sort(expected.begin(), expected.end());

    inForm([&](frmCatInput &f) {
        services.modal.expect<frmListValues>([&](frmListValues &p) {
            EXPECT_EQ(p.Caption(), QStringLiteral("Select An Address of Work"));
            EXPECT_TRUE(p.Command3->isVisibleTo(&p));
            // PickListIds carries one id per listed row, by index.
            ASSERT_EQ(update::PickListIds.size(), p.ValueList->count());
            std::vector<std::pair<QString, QString>> listed;
            for (int i = 0; i < p.ValueList->count(); ++i)
                listed.emplace_back(update::PickListIds[i], p.ValueList->item(i)->text());
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(listed, expected);
            EXPECT_TRUE(sortedWithoutCase(rows(*p.ValueList)));
            // Id 3 has every shown part Null: an empty row.
            const int empty = update::PickListIds.indexOf(QStringLiteral("3"));
            // A row whose shown parts are all Null is listed as empty text and can still be
            // picked.
            EXPECT_EQ(p.ValueList->item(empty)->text(), QString());
            p.ValueList->setCurrentRow(empty);
            p.Command1->click();
        });
        f.cmdAdd->click();
        EXPECT_EQ(f.txtAdd->text(), QStringLiteral("3"));
        // The id list is emptied once the pick is handed back.
        EXPECT_TRUE(update::PickListIds.isEmpty());

        // A click in the locked box opens the same picker; Cancel keeps the box.
        services.modal.expect<frmListValues>([](frmListValues &p) {
            EXPECT_EQ(p.Caption(), QStringLiteral("Select An Address of Work"));
            p.ValueList->setCurrentRow(0);
            p.Command2->click();
        });
        // Called directly, as the locked box's click would; Command2 cancels.
        f.txtAdd_Click();
        EXPECT_EQ(f.txtAdd->text(), QStringLiteral("3"));
    });
}

TEST_F(Pickers, DocumentTypesAndANewOneInBothDatabases)
{
    start();
    inForm([&](frmCatInput &f) {
        services.modal.expect<frmListValues>([&](frmListValues &p) {
            EXPECT_EQ(p.Caption(), QStringLiteral("Select a Document Type"));
            // The fixture's catalogue holds twelve document types.
            ASSERT_EQ(p.ValueList->count(), 12);
            const int ten = update::PickListIds.indexOf(QStringLiteral("10"));
            test::SqliteTestDb db(update::kCatalogueFile);
            const auto row = db.must(QStringLiteral("SELECT EntityType, Description FROM DocumentTypeTable WHERE code = 10")).rows[0];
            EXPECT_FALSE(row[1].isValid());
            // With a Null description, the row shows the EntityType alone, with no separator.
            EXPECT_EQ(p.ValueList->item(ten)->text(), row[0].toString()) << "a Null description adds nothing";
            p.ValueList->setCurrentRow(ten);
            p.Command1->click();
        });
        f.cmdDcTy->click();
        EXPECT_EQ(f.DcTy->text(), QStringLiteral("10"));

        // Cancelled new type: the box keeps its code, nothing written.
        const test::BothFiles before = test::readBothFiles();
        services.modal.expect<frmListValues>([](frmListValues &p) { p.Command3->click(); });
        services.modal.expect<frmDcTyInput>([](frmDcTyInput &d) {
            // The proposed code follows the twelve existing types.
            EXPECT_EQ(d.Code->text(), QStringLiteral("13"));
            d.cmdCancel->click();
        });
        f.DcTy_Click();
        EXPECT_EQ(f.DcTy->text(), QStringLiteral("10"));
        // Cancelling the new type writes to neither file.
        EXPECT_EQ(test::readBothFiles(), before);

        services.modal.expect<frmListValues>([](frmListValues &p) { p.Command3->click(); });
        services.modal.expect<frmDcTyInput>([&](frmDcTyInput &d) {
            EXPECT_EQ(d.Caption(), QStringLiteral("New Document Type"));
            d.cmdAccept->click();
            // An empty entity type is refused and the form stays open.
            EXPECT_EQ(services.messages.texts().last(), QStringLiteral("An Entity Type must be included with this record"));
            EXPECT_TRUE(d.isLoaded());
            // Quotes and an apostrophe must be stored verbatim in both files.
            d.EntityType->setText(QStringLiteral("Field \"Notes\" o'clock"));
            d.cmdAccept->click();
            EXPECT_FALSE(d.isLoaded());
        });
        f.cmdDcTy->click();
        EXPECT_EQ(f.DcTy->text(), QStringLiteral("13"));
    });
    for (const QString &file : {update::kCatalogueFile, update::kUpdateFile}) {
        SCOPED_TRACE(file.toStdString());
        const auto rows = test::SqliteTestDb(file).must(
            QStringLiteral("SELECT code, EntityType, Description FROM DocumentTypeTable WHERE code = 13")).rows;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][1].toString(), QStringLiteral("Field \"Notes\" o'clock"));
        // The new type's description is left Null.
        EXPECT_FALSE(rows[0][2].isValid());
    }
}

TEST_F(Pickers, NewDocumentTypeCodeOnAnEmptyTableAndPastTheBox)
{
    start([] { test::SqliteTestDb(update::kCatalogueFile).must(QStringLiteral("DELETE FROM DocumentTypeTable")); });
    // An empty table proposes code 1.
    EXPECT_EQ(frmDcTyInput::proposedCode(), 1);
    test::SqliteTestDb(update::kCatalogueFile).must(QStringLiteral("INSERT INTO DocumentTypeTable (code) VALUES (9999)"));
    // 0 is the answer when the next code would not fit the form's box.
    EXPECT_EQ(frmDcTyInput::proposedCode(), 0) << "10000 does not fit the entry form's box";
}

// Keywords: several picked give the list order joined by "/"; too long keeps the picker open;
// a new keyword goes into both databases; one already there (any case) is selected instead.
TEST_F(Pickers, Keywords)
{
    start([] {
        // A Null keyword, which must not be listed, and a 250-character one, long enough to pass
        // the limit when joined with another.
        test::SqliteTestDb(update::kCatalogueFile).must(QStringLiteral("INSERT INTO keywords (keywords) VALUES (NULL), ('%1')")
                                                            .arg(QString(250, QLatin1Char('z'))));
    });
    test::SqliteTestDb db(update::kCatalogueFile);
    const int stored = int(db.must(QStringLiteral("SELECT keywords FROM keywords WHERE keywords IS NOT NULL")).rows.size());
    QStringList listed;
    inForm([&](frmCatInput &f) {
        f.Desc->setText(QStringLiteral("typed"));
        services.modal.expect<frmListValues>([&](frmListValues &p) {
            EXPECT_EQ(p.Caption(), QStringLiteral("Select Keywords - Multiple Selections Possible"));
            EXPECT_TRUE(p.ValueList2->isVisibleTo(&p));
            EXPECT_FALSE(p.ValueList->isVisibleTo(&p));
            EXPECT_FALSE(p.Command3->isVisibleTo(&p));
            ASSERT_EQ(p.ValueList2->count(), stored);
            listed = rows(*p.ValueList2);
            EXPECT_TRUE(sortedWithoutCase(listed));

            // Too long: the message, the picker stays open.
            p.ValueList2->item(0)->setSelected(true);
            // First and last rows together; the test expects their joined text to exceed 255
            // characters.
            p.ValueList2->item(listed.size() - 1)->setSelected(true);
            p.Command1->click();
            EXPECT_EQ(services.messages.texts().last(), QStringLiteral("Keywords cannot exceed 255 characters in length."));
            EXPECT_TRUE(p.isLoaded());
            // A refused Done hands nothing back.
            EXPECT_EQ(update::PickedValue, QString());
            // Leaves only the first row selected.
            p.ValueList2->item(listed.size() - 1)->setSelected(false);

            const test::BothFiles before = test::readBothFiles();
            p.txtAddKeyword->setText(QString());
            emit p.txtAddKeyword->returnPressed();
            EXPECT_EQ(test::readBothFiles(), before) << "an empty box adds nothing";
            // An existing keyword in another case is not added; its row is selected instead.
            p.txtAddKeyword->setText(listed[1].toUpper());
            emit p.txtAddKeyword->returnPressed();
            EXPECT_EQ(test::readBothFiles(), before) << "a keyword already there is not added twice";
            EXPECT_TRUE(p.ValueList2->item(1)->isSelected());

            // A new keyword is written, the box is cleared, and the list stays sorted; the new row
            // is not selected.
            p.txtAddKeyword->setText(QStringLiteral("Aardvark's den"));
            emit p.txtAddKeyword->returnPressed();
            EXPECT_EQ(p.txtAddKeyword->text(), QString());
            const int at = rows(*p.ValueList2).indexOf(QStringLiteral("Aardvark's den"));
            ASSERT_GE(at, 0);
            EXPECT_FALSE(p.ValueList2->item(at)->isSelected());
            EXPECT_TRUE(sortedWithoutCase(rows(*p.ValueList2)));
            p.Command1->click();
        });
        f.cmdDesc->click();
        // Rows 0 and 1, joined in list order with "/".
        EXPECT_EQ(f.Desc->text(), listed[0] + QLatin1Char('/') + listed[1]);
    });
    for (const QString &file : {update::kCatalogueFile, update::kUpdateFile}) {
        SCOPED_TRACE(file.toStdString());
        // The apostrophe is doubled inside the SQL literal.
        EXPECT_EQ(test::SqliteTestDb(file).must(QStringLiteral("SELECT count(*) FROM keywords WHERE keywords = 'Aardvark''s den'"))
                      .column(), QVariantList{qlonglong(1)});
    }
}

// A catalogue whose document types still carry their old name: the list cannot be read, which is
// said, and the box keeps its text.
TEST_F(Pickers, UnreadableListIsReported)
{
    // The start gives the table its working name; here it loses it while the form is open.
    start();
    inForm([&](frmCatInput &f) {
        // Renamed while the form is open, so the picker's read fails.
        test::SqliteTestDb(update::kCatalogueFile)
            .must(QStringLiteral("ALTER TABLE DocumentTypeTable RENAME TO \"Entity type Lookup Tables\""));
        f.DcTy->setText(QStringLiteral("4"));
        f.cmdDcTy->click();
        // The failed read leaves the box's text unchanged.
        EXPECT_EQ(f.DcTy->text(), QStringLiteral("4"));
    });
    // The first message is the Continue question; the second reports the read failure.
    ASSERT_EQ(services.messages.texts().size(), 2);
    EXPECT_TRUE(services.messages.texts()[1].startsWith(QStringLiteral("The list cannot be read: ")));
    // The pointer is back to default after the failure.
    EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
}

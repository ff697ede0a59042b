/*
 * Walks one full entry through the real widgets, not their setters. It chooses two references,
 * opens the form, fills Author and Keywords with the list picker, types the Title, and adds a new
 * address through frmAddInput. After Accept it checks that both databases hold the same master
 * row, reference rows and address row. Each nested picker is registered with services.modal.expect
 * just before the click that shows it. Typing goes through key events, so each box applies its own
 * input rules.
 */
#include "tests/update/entryfixture.h"

#include "update/entry/frmaddinput.h"
#include "update/entry/frmcatinput.h"
#include "update/entry/frmlistvalues.h"

#include "platform/ui/maskededit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

using namespace korvis;
using update::frmAddInput;
using update::frmCatInput;
using update::frmListValues;

namespace {

// Sends one KeyPress per character, carrying the text but no key code, so masked edits and line
// edits apply their own filtering and formatting.
void type(QWidget &widget, const QString &text)
{
    widget.setFocus();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&widget, &press);
    }
}

void click(QAbstractButton &button) { button.click(); }

using EntryFlow = test::EntryFixture;

} // namespace

// The editor chooses two references, opens the entry form, picks a theme, fills the required boxes
// with the pickers (adding a new address on the way) and accepts: both databases hold the record,
// its references and the new address, alike.
TEST_F(EntryFlow, ChooseReferencesFillWithPickersAddAnAddressAccept)
{
    start();
    chooseReference(QStringLiteral("O'SULLIVAN LAKE_6"));
    chooseReference(QStringLiteral("SHAFT_2_1"));
    const QString id = test::expectedNextId(QLatin1Char('G'));
    const test::BothFiles before = test::readBothFiles();
    QString author;
    QString keywords;

    services.modal.expect<frmCatInput>([&](frmCatInput &f) {
        click(*f.opGeo);

        services.modal.expect<frmListValues>([&](frmListValues &p) {
            // The third author in the picker's order; its text is kept to compare with the stored
            // row.
            p.ValueList->setCurrentRow(2);
            author = p.ValueList->item(2)->text();
            click(*p.Command1);
        });
        click(*f.cmdAuth);
        type(*f.Titl, QStringLiteral("Shoreline survey"));

        services.modal.expect<frmListValues>([&](frmListValues &p) {
            // Selected out of order on purpose: the expected text joins item 1 and item 3 in list
            // order with "/".
            p.ValueList2->item(3)->setSelected(true);
            p.ValueList2->item(1)->setSelected(true);
            keywords = p.ValueList2->item(1)->text() + QLatin1Char('/') + p.ValueList2->item(3)->text();
            click(*p.Command1);
        });
        click(*f.cmdDesc);

        // The address picker's third button leads to the new-address form registered next.
        services.modal.expect<frmListValues>([](frmListValues &p) { click(*p.Command3); });
        services.modal.expect<frmAddInput>([&](frmAddInput &a) {
            EXPECT_EQ(a.Caption(), QStringLiteral("New Address"));
            // Ids "1" to "14" stored as text: "9" sorts last, the next id is 15.
            EXPECT_EQ(a.Con_Id->text(), QStringLiteral("15"));
            // City alone is refused: a company or contact name is required, and the form stays
            // open.
            type(*a.City, QStringLiteral("Ashby"));
            click(*a.cmdAccept);
            EXPECT_EQ(services.messages.texts().last(),
                      QStringLiteral("A company or contact name must be included with this record"));
            EXPECT_TRUE(a.isLoaded());
            type(*a.Cont_Or, QStringLiteral("O'Hara \"Field\" Services"));
            // Lower-case input and an extra letter are stored as "ON"; the postal code and phone
            // below come out as "P7B 5E1" and "807-555-1234".
            type(*a.prov_state, QStringLiteral("onx"));
            type(*a.Post_Code, QStringLiteral("p7b 5e1"));
            type(*a.Voice_tel, QStringLiteral("8075551234"));
            click(*a.cmdAccept);
            EXPECT_FALSE(a.isLoaded());
        });
        click(*f.cmdAdd);
        // The new address's id is put into the locked address box.
        EXPECT_EQ(f.txtAdd->text(), QStringLiteral("15"));

        click(*f.cmdAccept);
        EXPECT_FALSE(f.isLoaded());
    });
    services.messages.answerNext(ui::MsgBoxResult::OK);
    click(*w->CMD_UseRef);
    // Chosen references are cleared after the record is added.
    EXPECT_EQ(w->SEL_lst->count(), 0);

    const test::BothFiles after = test::readBothFiles();
    EXPECT_EQ(after.catalogue.reference.size(), before.catalogue.reference.size() + 2);
    EXPECT_EQ(after.update.reference.size(), before.update.reference.size() + 2);
    EXPECT_EQ(after.update.master.back(), after.catalogue.master.back());
    // The new address row is the same in both files, and the catalogue gains exactly one.
    EXPECT_EQ(after.update.addsort.back(), after.catalogue.addsort.back());
    EXPECT_EQ(after.catalogue.addsort.size(), before.catalogue.addsort.size() + 1);

    for (const QString &file : {update::kCatalogueFile, update::kUpdateFile}) {
        SCOPED_TRACE(file.toStdString());
        test::SqliteTestDb db(file);
        // Author, title, joined keywords and new address id, read back from each file.
        const auto master = db.must(QStringLiteral("SELECT Auth, Titl, Desc, AdWk FROM master WHERE ciid = '%1'").arg(id)).rows;
        ASSERT_EQ(master.size(), 1u);
        EXPECT_EQ(master[0], (QVariantList{author, QStringLiteral("Shoreline survey"), keywords, QStringLiteral("15")}));
        const auto address = db.must(QStringLiteral("SELECT cont_or, prov_state, post_code, voice_tel, fax_tel, tdd_tel, "
                                                    "city, hours, cont_pe FROM addsort WHERE con_id = '15'")).rows;
        ASSERT_EQ(address.size(), 1u);
        // Fax, TDD, hours and contact person were never typed, so they stay Null.
        EXPECT_EQ(address[0], (QVariantList{QStringLiteral("O'Hara \"Field\" Services"), QStringLiteral("ON"),
                                            QStringLiteral("P7B 5E1"), QStringLiteral("807-555-1234"), QVariant(), QVariant(),
                                            QStringLiteral("Ashby"), QVariant(), QVariant()}));
        // Two references chosen, two reference rows per file for this record.
        EXPECT_EQ(db.must(QStringLiteral("SELECT count(*) FROM reference WHERE citid = '%1'").arg(id)).column(),
                  QVariantList{qlonglong(2)});
    }
}

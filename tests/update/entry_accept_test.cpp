/*
 * Tests that accepting the catalogue entry form writes the same master row and reference rows into
 * both the catalogue and the update database, and that each refusal leaves both files untouched.
 * Each test snapshots both files with readBothFiles before acting and compares afterwards. It
 * registers a handler with services.modal.expect and then clicks CMD_UseRef, which shows the form
 * modally and runs the handler inside it. Parameterised suites cover each theme letter, each
 * refusal message, a full disk under each file or journal, and a catalogue id that another editor
 * takes before Accept.
 */
#include "tests/update/entryfixture.h"

#include "platform/engine/workgroup.h"
#include "platform/engine/writefault.h"
#include "update/entry/frmcatinput.h"
#include "update/workspace/categories.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace korvis;
using update::frmCatInput;

namespace {

// Tail of the "missing field" message; the refusal cases prefix it with the caption of the empty
// box, e.g. "Author".
const QString kMissing = QStringLiteral(" must have some information for this record to valid.");

/// The boxes every accepted record fills; the address box is locked, so code fills it as its
/// picker would.
void fillRequired(frmCatInput &f)
{
    // Fills every box the refusal cases expect to be required (Author, Title, Address of Work,
    // Keywords) plus Publisher and Abstract; the catalogue id box is filled by the theme choice
    // instead.
    f.Auth->setText(QStringLiteral("Tester, A."));
    f.Titl->setText(QStringLiteral("Walleye of O'Sullivan Lake"));
    // The locked address box gets an address id directly, the value its picker would hand back.
    f.txtAdd->setText(QStringLiteral("5"));
    f.Desc->setText(QStringLiteral("Fish/Water"));
    f.Publ->setText(QStringLiteral("Basin Press"));
    // Two lines joined by a bare "\n"; the stored Abst comes back with "\r\n" between them.
    f.Abst->setPlainText(QStringLiteral("First line\nsecond line"));
}

// Maps a theme letter to its option button; any letter other than B, G, S or D, including 'T',
// selects opTek.
QRadioButton *themeOption(frmCatInput &f, QChar letter)
{
    switch (letter.unicode()) {
    case 'B': return f.opBio;
    case 'G': return f.opGeo;
    case 'S': return f.opSoc;
    case 'D': return f.opDev;
    default: return f.opTek;
    }
}

/// The unique of a link as the catalogue's table `shape` holds it.
QVariant uniqueOf(const QString &link)
{
    // Reads from the catalogue file, the one that holds table shape in these tests.
    test::SqliteTestDb db(update::kCatalogueFile);
    QString quoted = link;
    // Doubles each apostrophe so the link fits in a quoted SQL literal: "O'SULLIVAN LAKE_6"
    // becomes "O''SULLIVAN LAKE_6".
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    const auto rows = db.must(QStringLiteral("SELECT \"unique\" FROM shape WHERE link = '%1'").arg(quoted)).column();
    // First unique found, or an invalid QVariant when no shape row has this link.
    return rows.value(0);
}

// Fixture parameterised by the theme letter, one run per theme.
struct Accepted : test::EntryFixture, ::testing::WithParamInterface<char>
{
};

} // namespace

// Each theme, with references (one holding an apostrophe, one whose entry ends in "_2", one
// chosen twice): both databases receive the same reference rows and the same master row.
TEST_P(Accepted, WritesTheSameRowsIntoBothDatabases)
{
    const QChar letter = QLatin1Char(GetParam());
    start();
    // The duplicate is deliberate: the same link chosen twice still yields its own reference row,
    // so three rows are expected, not two.
    const QStringList links{QStringLiteral("O'SULLIVAN LAKE_6"), QStringLiteral("SHAFT_2_1"),
                            QStringLiteral("O'SULLIVAN LAKE_6")};
    for (const QString &link : links)
        chooseReference(link);
    // Computed before the form opens; clicking the theme option must propose exactly this id.
    const QString id = test::expectedNextId(letter);
    const test::BothFiles before = test::readBothFiles();

    services.modal.expect<frmCatInput>([&](frmCatInput &f) {
        EXPECT_EQ(f.Caption(), QStringLiteral("Catalogue Input"));
        EXPECT_EQ(f.MdDt->text(), frmCatInput::entryDate(QDate::currentDate()));
        // The form lists all three chosen links, the duplicate included.
        ASSERT_EQ(f.catSEL_lst->count(), 3);
        themeOption(f, letter)->click();
        EXPECT_EQ(f.txtCit->text(), id);
        fillRequired(f);
        f.cmdAccept->click();
        // A successful Accept closes the form.
        EXPECT_FALSE(f.isLoaded());
    });
    w->CMD_UseRef->click();
    // With references chosen, no "No Spatial Reference" question is asked and no other message
    // appears.
    EXPECT_EQ(services.messages.texts(), QStringList());
    // The main window's chosen references are cleared once the record is added.
    EXPECT_EQ(w->SEL_lst->count(), 0);

    const test::BothFiles after = test::readBothFiles();
    for (const auto *files : {&after.catalogue, &after.update}) {
        // Pairs each file's new snapshot with its own earlier one by comparing addresses.
        const test::StoredRows &old = files == &after.catalogue ? before.catalogue : before.update;
        ASSERT_EQ(files->master.size(), old.master.size() + 1);
        ASSERT_EQ(files->reference.size(), old.reference.size() + 3);
    }
    // The category caption comes from the link's last "_N" suffix: "SHAFT_2_1" gives captions[0]
    // plus "SHAFT_2", and "O'SULLIVAN LAKE_6" gives captions[5] plus "O'SULLIVAN LAKE"; only the
    // final underscore part is stripped.
    const QStringList captions = update::referenceCategories();
    for (int i = 0; i < 3; ++i) {
        // New rows follow the old ones in order; columns are the record id, the shape unique and
        // the caption text.
        const QVariantList row = after.catalogue.reference[before.catalogue.reference.size() + i];
        EXPECT_EQ(row.value(0).toString(), id);
        EXPECT_EQ(row.value(1), uniqueOf(links[i]));
        EXPECT_EQ(row.value(2).toString(), i == 1 ? captions[0] + QStringLiteral(": SHAFT_2")
                                                  : captions[5] + QStringLiteral(": O'SULLIVAN LAKE"));
        // The update file must hold the identical row at the same relative place.
        EXPECT_EQ(after.update.reference[before.update.reference.size() + i], row);
    }

    test::SqliteTestDb catalogue(update::kCatalogueFile);
    // The newest master row is found by the highest rowid, not by id, so a wrong id still shows up
    // as a mismatch.
    const auto master = catalogue.must(QStringLiteral("SELECT ciid, Auth, Titl, AdWk, Desc, Publ, Abst, MdDt, Cons, "
                                                      "DcTy FROM master WHERE rowid = (SELECT max(rowid) FROM master)"));
    ASSERT_EQ(master.rows.size(), 1u);
    const QVariantList &row = master.rows[0];
    EXPECT_EQ(row[0].toString(), id);
    EXPECT_EQ(row[1].toString(), QStringLiteral("Tester, A."));
    EXPECT_EQ(row[2].toString(), QStringLiteral("Walleye of O'Sullivan Lake"));
    EXPECT_EQ(row[3].toString(), QStringLiteral("5"));
    EXPECT_EQ(row[4].toString(), QStringLiteral("Fish/Water"));
    EXPECT_EQ(row[5].toString(), QStringLiteral("Basin Press"));
    EXPECT_EQ(row[6].toString(), QStringLiteral("First line\r\nsecond line"));
    EXPECT_EQ(row[7].toString(), frmCatInput::entryDate(QDate::currentDate()));
    // Cons and DcTy were never filled.
    EXPECT_FALSE(row[8].isValid()) << "an empty box leaves its column unset";
    EXPECT_FALSE(row[9].isValid());
    // The whole master row matches between the two files, not only the columns checked above.
    EXPECT_EQ(after.update.master.back(), after.catalogue.master.back());
}

// One run per theme letter; the letter becomes the test name's suffix.
INSTANTIATE_TEST_SUITE_P(EachTheme, Accepted, ::testing::Values('B', 'G', 'S', 'D', 'T'),
                         [](const auto &info) { return std::string(1, info.param); });

TEST(EntryDate, YearMonthAndDayWithoutLeadingZero)
{
    // Month is zero-padded, day is not: 4 July 1998 gives "1998/07/4", while a two-digit day stays
    // as it is.
    EXPECT_EQ(frmCatInput::entryDate(QDate(1998, 7, 4)), QStringLiteral("1998/07/4"));
    EXPECT_EQ(frmCatInput::entryDate(QDate(2026, 12, 12)), QStringLiteral("2026/12/12"));
}

using EntryWithoutReferences = test::EntryFixture;

// With no reference chosen, a question comes first; No shows no form at all, and Yes lets a record
// with no reference rows be entered.
TEST_F(EntryWithoutReferences, AskedFirstNoLeavesEverythingYesEntersAMasterRowOnly)
{
    start();
    const test::BothFiles before = test::readBothFiles();

    services.messages.answerNext(ui::MsgBoxResult::No);
    w->CMD_UseRef->click();
    EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("No Spatial Reference identified for this record. Continue?")});
    // No modal form was shown after the No answer.
    EXPECT_TRUE(services.modal.shown().isEmpty());

    services.messages.answerNext(ui::MsgBoxResult::Yes);
    services.modal.expect<frmCatInput>([](frmCatInput &f) {
        f.opGeo->click();
        fillRequired(f);
        f.cmdAccept->click();
    });
    w->CMD_UseRef->click();
    const test::BothFiles after = test::readBothFiles();
    // Reference tables are unchanged in both files; only the master tables grow by one row.
    EXPECT_EQ(after.catalogue.reference, before.catalogue.reference);
    EXPECT_EQ(after.update.reference, before.update.reference);
    ASSERT_EQ(after.catalogue.master.size(), before.catalogue.master.size() + 1);
    ASSERT_EQ(after.update.master.size(), before.update.master.size() + 1);
    EXPECT_EQ(after.update.master.back(), after.catalogue.master.back());
}

TEST_F(EntryWithoutReferences, CancelWritesNothingAndKeepsTheChosenReferences)
{
    start();
    chooseReference(QStringLiteral("SHAFT_2_1"));
    const test::BothFiles before = test::readBothFiles();
    services.modal.expect<frmCatInput>([](frmCatInput &f) {
        f.opBio->click();
        fillRequired(f);
        f.cmdCancel->click();
    });
    w->CMD_UseRef->click();
    // Cancel leaves both files byte-for-byte as snapshotted.
    EXPECT_EQ(test::readBothFiles(), before);
    ASSERT_EQ(w->SEL_lst->count(), 1);
    // The next showing offers them again.
    services.modal.expect<frmCatInput>([](frmCatInput &f) { EXPECT_EQ(f.catSEL_lst->count(), 1); });
    w->CMD_UseRef->click();
}

// ---- refusals: a message, nothing written anywhere, the form open with what was typed ------------

namespace {

// One refusal case: beforeStart runs as the fixture starts, and change edits the already filled
// form just before Accept.
struct Refusal
{
    const char *name;
    std::function<void()> beforeStart;
    std::function<void(frmCatInput &)> change;
    QString message; // the message shown, or its beginning when it ends with "…"

    // Lets gtest print a case by its name instead of its raw bytes.
    friend void PrintTo(const Refusal &refusal, std::ostream *os) { *os << refusal.name; }
};

// Marks one table of one database file as not writable for the account user in the workgroup file,
// so the form's writability check fails.
void denyWrite(const QString &file, const QString &table)
{
    engine::setTableWritable(update::kWorkgroupFile, update::kAccountUser, file, table, false);
}

struct Refused : test::EntryFixture, ::testing::WithParamInterface<Refusal>
{
};

} // namespace

TEST_P(Refused, ShowsItsMessageAndWritesNothing)
{
    const Refusal &c = GetParam();
    // Most cases pass an empty beforeStart; the locked-table and update-failure cases set up the
    // files here.
    start(c.beforeStart);
    chooseReference(QStringLiteral("SHAFT_2_1"));
    const test::BothFiles before = test::readBothFiles();

    services.modal.expect<frmCatInput>([&](frmCatInput &f) {
        f.opBio->click();
        fillRequired(f);
        // A note that must survive the refusal, showing the form keeps what was typed.
        f.Note->setPlainText(QStringLiteral("typed"));
        c.change(f);
        f.cmdAccept->click();
        // The form stays open after a refused Accept.
        EXPECT_TRUE(f.isLoaded());
        EXPECT_EQ(f.Note->toPlainText(), QStringLiteral("typed"));
    });
    w->CMD_UseRef->click();

    ASSERT_EQ(services.messages.texts().size(), 1);
    const QString shown = services.messages.texts().first();
    // "…" stands for the engine's own words; the closing words after them end the message, after
    // one full stop.
    if (const qsizetype elided = c.message.indexOf(QChar(0x2026)); elided >= 0) {
        // Text before the "…" must open the message, and text after it must close it; e.g. for
        // NoShapeTable, ". No Record Added." must end it.
        EXPECT_TRUE(shown.startsWith(c.message.first(elided))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.message.sliced(elided + 1))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral(".."))) << shown.toStdString();
    } else
        EXPECT_EQ(shown, c.message);
    // The message is shown with the default pointer, and the screen pointer is back to default
    // afterwards.
    EXPECT_EQ(services.messages.messages().front().pointer, ui::Pointer::Default);
    EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
    EXPECT_EQ(test::readBothFiles(), before);
    // At least one, because the chosen reference is kept; no case expects the list to lose it.
    EXPECT_GE(w->SEL_lst->count(), 1);
}

namespace {

// Change that leaves the filled form as it is, for cases refused by the files rather than by the
// boxes.
const auto nothing = [](frmCatInput &) {};
// Takes a pointer to one of the form's QLineEdit members and builds a change that empties just
// that box.
const auto clear = [](QLineEdit *frmCatInput::*box) { return [box](frmCatInput &f) { (f.*box)->clear(); }; };

} // namespace

INSTANTIATE_TEST_SUITE_P(
    EachRefusal, Refused,
    ::testing::Values(
        Refusal{"AuthorMissing", {}, clear(&frmCatInput::Auth), QStringLiteral("Author") + kMissing},
        Refusal{"AllMissingReportsAuthorOnly", {},
                [](frmCatInput &f) {
                    // Every required box is emptied, yet only Author is reported, so the checks
                    // stop at the first empty box, with Author first.
                    for (QLineEdit *box : {f.Auth, f.Titl, f.txtAdd, f.Desc, f.txtCit})
                        box->clear();
                },
                QStringLiteral("Author") + kMissing},
        Refusal{"TitleMissing", {}, clear(&frmCatInput::Titl), QStringLiteral("Title") + kMissing},
        Refusal{"AddressMissing", {}, clear(&frmCatInput::txtAdd), QStringLiteral("Address of Work") + kMissing},
        Refusal{"KeywordsMissing", {}, clear(&frmCatInput::Desc), QStringLiteral("Keywords") + kMissing},
        Refusal{"CatalogueIdMissing", {}, clear(&frmCatInput::txtCit), QStringLiteral("Catalogue") + kMissing},
        Refusal{"CatalogueMasterLocked", [] { denyWrite(update::kCatalogueFile, QStringLiteral("master")); }, nothing,
                QStringLiteral("The MASTER table is not updatable at this time. No Record Added.")},
        Refusal{"CatalogueReferenceLocked", [] { denyWrite(update::kCatalogueFile, QStringLiteral("reference")); },
                nothing, QStringLiteral("The REFERENCE table is not updatable at this time. No Record Added")},
        Refusal{"UpdateMasterLocked", [] { denyWrite(update::kUpdateFile, QStringLiteral("master")); }, nothing,
                QStringLiteral("The MASTER update table is not updatable at this time. No Record Added")},
        Refusal{"UpdateReferenceLocked", [] { denyWrite(update::kUpdateFile, QStringLiteral("reference")); }, nothing,
                QStringLiteral("The REFERENCE update table is not updatable at this time. No Record Added")},
        Refusal{"UpdateDatabaseReadOnly",
                [] {
                    // Both update tables are locked, but only the master message appears, so
                    // master is checked before reference.
                    denyWrite(update::kUpdateFile, QStringLiteral("master"));
                    denyWrite(update::kUpdateFile, QStringLiteral("reference"));
                },
                nothing, QStringLiteral("The MASTER update table is not updatable at this time. No Record Added")},
        Refusal{"UnresolvableLink", {},
                [](frmCatInput &f) {
                    // The form's list gains a link that table shape lacks; the message names it.
                    f.catSEL_lst->addItem(QStringLiteral("NOWHERE POND_6"));
                },
                QStringLiteral("These spatial references are not in the table shape: NOWHERE POND_6. No Record Added.")},
        // The start attaches the table; here it goes while the form is open.
        Refusal{"NoShapeTable", {},
                [](frmCatInput &) { test::SqliteTestDb(update::kCatalogueFile).must(QStringLiteral("DROP TABLE shape")); }, QStringLiteral("The spatial references cannot be looked up in the table shape: ") + QChar(0x2026) + QStringLiteral(". No Record Added.")},
        // The update database refuses the master row after the reference rows went into both
        // files: the one transaction takes them back out of both.
        Refusal{"UpdateWriteFails",
                [] {
                    // A unique index plus a row already holding the id that theme B proposes makes
                    // the update file's master insert fail.
                    test::SqliteTestDb update(update::kUpdateFile);
                    update.must(QStringLiteral("CREATE UNIQUE INDEX taken ON master (ciid); "
                                               "INSERT INTO master (ciid) VALUES ('%1')")
                                    .arg(test::expectedNextId(QLatin1Char('B'))));
                },
                nothing, QStringLiteral("The record could not be added: ") + QChar(0x2026) + QStringLiteral(". No Record Added.")}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the disk full under one of the two files at Accept ------------------------------------------

namespace {

// One disk-full case: which database file, and whether the fault hits the file itself or its
// journal.
struct FullFile
{
    const char *name;
    QString file;
    QString suffix; // "" for the database itself, "-journal" for its journal

    friend void PrintTo(const FullFile &c, std::ostream *os) { *os << c.name; }
};

struct DiskFullAtAccept : test::EntryFixture, ::testing::WithParamInterface<FullFile>
{
    // Disarms the write fault even when the test stops early, so later tests can write.
    ~DiskFullAtAccept() override { engine::failWritesForTesting(QString()); }
};

} // namespace

// The message names the file that could not be written, nothing of the record is kept, and once
// there is room again the same Accept adds it to both files, leaving no journal behind.
TEST_P(DiskFullAtAccept, NamesTheFileAndTheNextAcceptAddsTheRecord)
{
    const FullFile &c = GetParam();
    start();
    chooseReference(QStringLiteral("SHAFT_2_1"));
    const test::BothFiles before = test::readBothFiles();
    // The fault and the expected message both use the canonical path.
    const QString full = QFileInfo(c.file).canonicalFilePath();

    services.modal.expect<frmCatInput>([&](frmCatInput &f) {
        f.opBio->click();
        fillRequired(f);
        // Only this Accept meets the full disk; the fault is disarmed before the retry.
        engine::failWritesForTesting(full + c.suffix);
        f.cmdAccept->click();
        engine::failWritesForTesting(QString());
        EXPECT_TRUE(f.isLoaded());
        // The retry on the same open form succeeds and closes it.
        f.cmdAccept->click();
        EXPECT_FALSE(f.isLoaded());
    });
    w->CMD_UseRef->click();

    // One message in all: the retry shows none.
    ASSERT_EQ(services.messages.texts().size(), 1);
    const QString shown = services.messages.texts().first();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The record could not be added: The database file \"%1\" cannot be "
                                                "written: the disk is full.")
                                     .arg(full)))
        << shown.toStdString();
    const test::BothFiles after = test::readBothFiles();
    // One master and one reference row per file: the failed Accept left nothing behind, and the
    // retry added the record once.
    for (const auto &[now, old] : {std::pair{&after.catalogue, &before.catalogue}, std::pair{&after.update, &before.update}}) {
        EXPECT_EQ(now->master.size(), old->master.size() + 1);
        EXPECT_EQ(now->reference.size(), old->reference.size() + 1);
    }
    EXPECT_EQ(after.update.master.back(), after.catalogue.master.back());
    // No rollback or super-journal files are left in the current directory.
    EXPECT_EQ(QDir().entryList({QStringLiteral("*-journal"), QStringLiteral("*-mj*")}, QDir::Files), QStringList());
}

// Four cases: each database file and each journal.
INSTANTIATE_TEST_SUITE_P(EachFile, DiskFullAtAccept,
                         ::testing::Values(FullFile{"Catalogue", update::kCatalogueFile, QString()},
                                           FullFile{"CatalogueJournal", update::kCatalogueFile, QStringLiteral("-journal")},
                                           FullFile{"UpdateFile", update::kUpdateFile, QString()},
                                           FullFile{"UpdateFileJournal", update::kUpdateFile, QStringLiteral("-journal")}),
                         [](const auto &info) { return std::string(info.param.name); });

using TakenId = test::EntryFixture;

TEST_F(TakenId, ProposesTheNextIdAndWritesNothingUntilAcceptedAgain)
{
    start();
    const QString id = test::expectedNextId(QLatin1Char('S'));
    // Next number after the proposed one, zero-padded to five digits: "S00042" would give
    // "S00043".
    const QString next = QStringLiteral("S%1").arg(id.mid(1).toInt() + 1, 5, 10, QLatin1Char('0'));
    services.modal.expect<frmCatInput>([&](frmCatInput &f) {
        f.opSoc->click();
        ASSERT_EQ(f.txtCit->text(), id);
        fillRequired(f);
        // Another editor takes the id meanwhile.
        test::SqliteTestDb(update::kCatalogueFile).must(QStringLiteral("INSERT INTO master (ciid) VALUES ('%1')").arg(id));
        const test::BothFiles before = test::readBothFiles();
        f.cmdAccept->click();
        EXPECT_TRUE(f.isLoaded());
        // The refused Accept put the next free id into the Citation box.
        EXPECT_EQ(f.txtCit->text(), next);
        EXPECT_EQ(test::readBothFiles(), before);
        f.cmdAccept->click();
        EXPECT_FALSE(f.isLoaded());
    });
    // No reference was chosen, so the first message is the Continue question; the taken-id notice
    // is the second.
    services.messages.answerNext(ui::MsgBoxResult::Yes);
    w->CMD_UseRef->click();
    ASSERT_EQ(services.messages.texts().size(), 2);
    EXPECT_EQ(services.messages.texts()[1],
              QStringLiteral("The catalogue id %1 is already in use. The next free id, %2, is now in Citation; press "
                             "Accept to add the record.").arg(id, next));
    test::SqliteTestDb update(update::kUpdateFile);
    // The update file's master ends with exactly the retried id.
    EXPECT_EQ(update.must(QStringLiteral("SELECT ciid FROM master")).column(), QVariantList{next});
}

TEST_F(TakenId, NoNumberLeftForATheme)
{
    start([] {
        // Stored in lower case, yet it blocks "D99999", so the id lookup ignores case.
        test::SqliteTestDb(update::kCatalogueFile).must(QStringLiteral("INSERT INTO master (ciid) VALUES ('d99999')"));
    });
    services.modal.expect<frmCatInput>([&](frmCatInput &f) {
        f.opBio->click();
        const QString bio = f.txtCit->text();
        f.opDev->click();
        // Picking a theme with no id left keeps the B id already in the box.
        EXPECT_EQ(f.txtCit->text(), bio) << "the box keeps what it held";
    });
    w->CMD_UseRef->click();
    EXPECT_EQ(services.messages.texts().last(), QStringLiteral("No catalogue id is left for this theme: D99999 is in use."));
}

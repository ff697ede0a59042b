// Creating and deleting spatial references in the update program, each change checked by reading
// the shape files back with shapelib (measures with GEOS) and the catalogue with SQLite.

#include "tests/common/testdir.h"
#include "tests/common/mapdrawcounts.h"
#include "tests/update/otherprogram.h"
#include "tests/update/updatebasin.h"

#include "platform/map/dataset.h"
#include "platform/map/mapcontrol.h"
#include "tests/common/scriptedtracker.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "update/start/general.h"
#include "update/workspace/categories.h"
#include "update/workspace/frmspatial.h"
#include "update/workspace/frmspatialrefinput.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include <geos_c.h>
#include <shapefil.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

using namespace korvis;
using update::frmSpatial;
using update::frmSpatialRefInput;

namespace {

// Tests the update program's spatial reference window as it creates and deletes references, and
// checks each outcome from outside the program: shapelib reads the georef and upd_georef shape
// files, GEOS recomputes area and perimeter, and SQLite reads or seeds the catalogue's reference
// table. The fixture copies a sample basin, starts the program and puts a scripted tracker on the
// map, so one mouse-down hands a queued polygon to the window. The tests then call the window's
// and dialog's click handlers directly. Recording services capture every message box and let a
// test queue the next answer. The last test drives the real tracker and lists with mouse events
// instead.
const QString kUniqueEntry = QStringLiteral("This spatial reference must have a unique Entry name");
const QString kNoPolygon = QStringLiteral("Use Polygon Tool to Create a Spatial Reference area first");
const QString kReferenced =
    QStringLiteral("Cannot delete this spatial record until all catalogue records referencing it have been removed");
// SQLite opens the catalogue under this relative name, so every query and insert works on the copy
// in the current directory.
const QString kCatalogueFile = QStringLiteral("zoa-kel database - secure.mdb");

/// One record of a reference layer as shapelib reads it.
struct StoredRef
{
    // Index of the record in the .dbf, also used as the index of its shape in the .shp.
    int record = 0;
    // Empty when the field is NULL. Otherwise the stored double, cut to a whole number by the
    // cast.
    std::optional<qint64> unique;
    // Trailing blanks are removed and leading blanks are kept.
    QString link;
    double area = 0;
    double perimeter = 0;
    // One polygon for each part of the shape, in stored vertex order. It is empty when the record
    // has no shape object.
    QList<QPolygonF> rings;
};

/// The live records of a reference layer, read with shapelib alone.
QList<StoredRef> readLayer(const QString &key)
{
    QList<StoredRef> refs;
    // Both paths are relative to the current directory, where the fixture copied the basin.
    SHPHandle shp = SHPOpen(QFile::encodeName(key + QStringLiteral(".shp")).constData(), "rb");
    DBFHandle dbf = DBFOpen(QFile::encodeName(key + QStringLiteral(".dbf")).constData(), "rb");
    // A failed open fails the test but returns an empty list, so the caller's own checks still
    // run.
    EXPECT_TRUE(shp && dbf) << key.toStdString();
    if (!shp || !dbf)
        return refs;
    const int uniqueField = DBFGetFieldIndex(dbf, "unique");
    const int linkField = DBFGetFieldIndex(dbf, "link");
    const int areaField = DBFGetFieldIndex(dbf, "AREA");
    const int perimeterField = DBFGetFieldIndex(dbf, "PERIMETER");
    for (int i = 0; i < DBFGetRecordCount(dbf); ++i) {
        // Deleted records are skipped, so the `record` values of the result may have gaps.
        if (DBFIsRecordDeleted(dbf, i))
            continue;
        StoredRef ref;
        ref.record = i;
        if (!DBFIsAttributeNULL(dbf, i, uniqueField))
            ref.unique = qint64(DBFReadDoubleAttribute(dbf, i, uniqueField));
        // The text from the record's bytes: shapelib's reader would drop leading blanks too.
        const char *record = DBFReadTuple(dbf, i);
        // The link is cut straight from the record buffer at the field's offset and width. Only
        // the trailing padding is chopped, so the blanks-only entry's link "  _3" keeps its two
        // leading blanks.
        QByteArray text(record + dbf->panFieldOffset[linkField], dbf->panFieldSize[linkField]);
        while (text.endsWith(' '))
            text.chop(1);
        ref.link = QString::fromUtf8(text);
        ref.area = DBFReadDoubleAttribute(dbf, i, areaField);
        ref.perimeter = DBFReadDoubleAttribute(dbf, i, perimeterField);
        // The .shp is read at the same index as the .dbf record. That holds only while both files
        // keep one entry per record in the same order.
        if (SHPObject *object = SHPReadObject(shp, i)) {
            for (int part = 0; part < object->nParts; ++part) {
                // A part ends where the next one starts, and the last part ends at nVertices. With
                // panPartStart {0, 5} and nVertices 9, ring 0 takes vertices 0 to 4 and ring 1
                // takes 5 to 8.
                const int end = part + 1 < object->nParts ? object->panPartStart[part + 1] : object->nVertices;
                QPolygonF ring;
                for (int v = object->panPartStart[part]; v < end; ++v)
                    ring << QPointF(object->padfX[v], object->padfY[v]);
                ref.rings << ring;
            }
            SHPDestroyObject(object);
        }
        refs << ref;
    }
    SHPClose(shp);
    DBFClose(dbf);
    return refs;
}

// Exact, case-sensitive match that returns every hit in file order. A size of 2 therefore shows a
// duplicated link.
QList<StoredRef> withLink(const QList<StoredRef> &refs, const QString &link)
{
    QList<StoredRef> found;
    for (const StoredRef &ref : refs) {
        if (ref.link == link)
            found << ref;
    }
    return found;
}

/// Area and perimeter of one-ring polygons, computed by GEOS directly.
std::pair<double, double> geosMeasures(const QList<QPolygonF> &rings)
{
    // Each call makes and finishes its own GEOS context, so nothing is kept between calls.
    GEOSContextHandle_t geos = GEOS_init_r();
    std::pair<double, double> result{0, 0};
    for (const QPolygonF &ring : rings) {
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(geos, unsigned(ring.size()), 2);
        for (int i = 0; i < ring.size(); ++i)
            GEOSCoordSeq_setXY_r(geos, seq, unsigned(i), ring[i].x(), ring[i].y());
        // The ring is used as read, so it must already repeat its first vertex at the end, as
        // shapefile polygon rings do. The new polygon owns the ring and frees it when it is
        // destroyed.
        GEOSGeometry *polygon = GEOSGeom_createPolygon_r(geos, GEOSGeom_createLinearRing_r(geos, seq), nullptr, 0);
        double area = 0, length = 0;
        GEOSArea_r(geos, polygon, &area);
        GEOSLength_r(geos, polygon, &length);
        // Each ring is measured as a separate polygon with no holes and the results are summed. A
        // closed 10 by 10 square of five vertices adds 100 to the area and 40 to the perimeter.
        result.first += area;
        result.second += length;
        GEOSGeom_destroy_r(geos, polygon);
    }
    GEOS_finish_r(geos);
    return result;
}

/// The shape files of a layer are sound: .shp, .shx and .dbf agree on the record count, the file
/// lengths in the headers are the files' lengths, and each index entry points at its record.
void expectSoundFiles(const QString &key)
{
    SCOPED_TRACE(key.toStdString());
    QFile shpFile(key + QStringLiteral(".shp")), shxFile(key + QStringLiteral(".shx"));
    ASSERT_TRUE(shpFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(shxFile.open(QIODevice::ReadOnly));
    const QByteArray shp = shpFile.readAll(), shx = shxFile.readAll();
    // Reads the 4 bytes at `at` as one big-endian unsigned integer, as shapefile headers and index
    // entries store them.
    auto bigEndian = [](const QByteArray &bytes, qsizetype at) {
        return qint64(quint8(bytes[at])) << 24 | qint64(quint8(bytes[at + 1])) << 16 | qint64(quint8(bytes[at + 2])) << 8
               | qint64(quint8(bytes[at + 3]));
    };
    // Byte 24 of a shapefile header holds the file length in 16-bit words, so doubling it gives
    // bytes. A header-only file reads 50 there and is 100 bytes long.
    EXPECT_EQ(bigEndian(shp, 24) * 2, shp.size());
    EXPECT_EQ(bigEndian(shx, 24) * 2, shx.size());
    // The index has a 100-byte header and then one 8-byte entry per record, so a 124-byte .shx
    // holds 3 records.
    const int records = int((shx.size() - 100) / 8);
    for (int i = 0; i < records; ++i) {
        // Each index entry holds the record's offset and then its content length, both in words.
        const qint64 offset = bigEndian(shx, 100 + 8 * i) * 2;
        // Fails before reading the 8-byte record header if the offset points past the end of the
        // .shp.
        ASSERT_LT(offset + 8, shp.size());
        // Shapefile record numbers start at 1, so the entry at index i must point at record i + 1.
        EXPECT_EQ(bigEndian(shp, offset), i + 1);
        EXPECT_EQ(bigEndian(shx, 100 + 8 * i + 4), bigEndian(shp, offset + 4));
    }
    DBFHandle dbf = DBFOpen(QFile::encodeName(key + QStringLiteral(".dbf")).constData(), "rb");
    ASSERT_TRUE(dbf);
    // The .dbf counts deleted records too, so this compares every record slot, not only live ones.
    EXPECT_EQ(DBFGetRecordCount(dbf), records);
    DBFClose(dbf);
}

// Joins the digests of the three files, so a change to any byte of any of them changes the result.
// Tests compare two results to show that nothing was written.
QByteArray layerDigest(const QString &key)
{
    return test::fileDigest(key + QStringLiteral(".shp")) + test::fileDigest(key + QStringLiteral(".shx")) + test::fileDigest(key + QStringLiteral(".dbf"));
}

/// Runs statements on the catalogue with SQLite alone; returns the first column of the rows.
QList<qint64> sqliteColumn(const char *sql)
{
    // Each call opens and closes its own connection, so a row it inserts is on disk before the
    // program or the next call reads the catalogue.
    sqlite3 *db = nullptr;
    QList<qint64> values;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(kCatalogueFile).constData(), &db), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    // A statement that fails to prepare fails the test. `statement` then stays null and the loop
    // below is skipped.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // An INSERT yields no rows and returns an empty list, which is how the tests seed catalogue
    // rows.
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        // NULL numbers are left out, so they never count as in use.
        if (sqlite3_column_type(statement, 0) != SQLITE_NULL)
            values << sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}

/// The number the rule gives, from the files alone: the last georef record's + 1 when it is free
/// everywhere, else the highest in use + 1; 1 for an empty georef when free.
qint64 expectedUnique()
{
    // Numbers count as used in georef, in upd_georef and in the catalogue alike. Only georef
    // decides the candidate.
    const QList<StoredRef> georef = readLayer(QStringLiteral("georef"));
    QSet<qint64> used;
    for (const StoredRef &ref : georef + readLayer(QStringLiteral("upd_georef"))) {
        if (ref.unique)
            used.insert(*ref.unique);
    }
    for (qint64 unique : sqliteColumn("SELECT \"unique\" FROM reference"))
        used.insert(unique);
    // The candidate is the successor of the last live georef record's number, or 1 when georef is
    // empty. There is no candidate when that last record's number is NULL.
    std::optional<qint64> candidate;
    if (georef.isEmpty())
        candidate = 1;
    else if (georef.last().unique)
        candidate = *georef.last().unique + 1;
    // With the last number 7 and used {3, 7, 12}, the result is 8. With 8 also used, it falls to
    // the highest plus one, 13.
    if (candidate && !used.contains(*candidate))
        return *candidate;
    return used.isEmpty() ? 1 : *std::max_element(used.begin(), used.end()) + 1;
}

/// A square of `side` map units about the middle of the full extent.
map::Polygon squareInView(const frmSpatial &w, double side, double shift = 0)
{
    // The square's lower-left corner is the extent's centre moved by `shift` along both axes. With
    // centre (500, 500), side 2000 and shift 3000, it runs from (3500, 3500) to (5500, 5500).
    const map::Point c = w.Map1->FullExtent().center();
    const double x = c.X() + shift, y = c.Y() + shift;
    return map::Polygon(QPolygonF{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

/// Puts a directory in place of a file for its lifetime, so that the file cannot be opened for
/// writing (a read-only mode would not stop a test run by the superuser).
struct Unwritable
{
    QString path;
    // Moves the file aside to "<path>.away" and makes a directory of the same name. Opening that
    // path as a file then fails whatever the user's rights.
    explicit Unwritable(const QString &file) : path(file)
    {
        EXPECT_TRUE(QFile::rename(path, path + QStringLiteral(".away")));
        EXPECT_TRUE(QDir().mkdir(path));
    }
    // The directory must go before the rename back, because a file cannot be renamed onto an
    // existing directory.
    ~Unwritable()
    {
        QDir().rmdir(path);
        QFile::rename(path + QStringLiteral(".away"), path);
    }
};

struct References : ::testing::Test
{
    // Declared first, so it is built before the program starts and destroyed after the destructor
    // below has reset the program's state.
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    // Both are plain pointers. The program's forms keep the window, and the map keeps the tracker
    // once it is handed over.
    frmSpatial *w = nullptr;
    map::ScriptedTracker *tracker = nullptr;

    // `beforeStart` runs after the sample is copied and before the program starts, so its changes
    // to the files are what the program reads at start.
    void start(const QString &variant = QString(), const std::function<void()> &beforeStart = {})
    {
        test::copySampleBasinHere(variant);
        if (beforeStart)
            beforeStart();
        // The program's entry point runs inside a guard. A false result stops the test before the
        // window is fetched.
        ASSERT_TRUE(ui::runGuarded([] { update::Main(); }));
        w = ui::Forms::get<frmSpatial>();
        auto scripted = std::make_unique<map::ScriptedTracker>();
        // The raw pointer is taken before the move, because the unique_ptr is empty after the
        // move.
        tracker = scripted.get();
        w->Map1->setTracker(std::move(scripted));
        // A zero interval makes the map's flashing of a shape return at once.
        w->Map1->setFlashInterval(0);
    }
    // Clears the program's global state, such as the pending polygon and open layers, so the next
    // test starts anew.
    ~References() override { test::resetUpdateState(); }

    void pressTool(const char *key) { w->toolbarButton(QLatin1String(key))->trigger(); }

    // The mouse-down on the map makes the scripted tracker give up the queued polygon. After it,
    // `update::NewReferenceShape` holds the pending shape unless the polygon was given up.
    void draw(const map::Polygon &polygon)
    {
        pressTool("Polygons");
        tracker->queuePolygon(polygon);
        w->Map1_MouseDown(1, 0, 10, 10);
    }

    /// Opens the dialog for the pending polygon, fills it and presses OK. Returns the dialog when
    /// it stayed open.
    frmSpatialRefInput *create(int categoryPosition, const QString &entry)
    {
        // Without a pending polygon the window shows a message instead of the dialog, and this
        // returns null.
        w->CMDNewRef_Click();
        if (!ui::Forms::isLoaded<frmSpatialRefInput>())
            return nullptr;
        frmSpatialRefInput *input = ui::Forms::get<frmSpatialRefInput>();
        input->Combo1->setCurrentIndex(categoryPosition);
        input->Text1->setText(entry);
        input->CMDOK_Click();
        // A successful OK closes the dialog, so null means either stored or never opened. Callers
        // tell the two apart by the messages.
        return input->isLoaded() ? input : nullptr;
    }

    void expectNextNumber(qint64 expected)
    {
        // Category position 0 with entry "Numbered" gives the link "NUMBERED_1": the entry in
        // capitals, an underscore, and the position plus one.
        draw(squareInView(*w, 2000));
        ASSERT_EQ(create(0, QStringLiteral("Numbered")), nullptr) << services.messages.texts().join(u'|').toStdString();
        // The same number must reach both layers.
        for (const char *key : {"georef", "upd_georef"}) {
            const auto stored = withLink(readLayer(QLatin1String(key)), QStringLiteral("NUMBERED_1"));
            ASSERT_EQ(stored.size(), 1) << key;
            EXPECT_EQ(stored[0].unique, expected) << key;
        }
    }

    QStringList entries() const
    {
        QStringList links;
        for (int i = 0; i < w->ENT_lst->count(); ++i)
            links << w->ENT_lst->item(i)->text();
        return links;
    }

    /// Shows the reference with `link` in its category, as a click in the lists would.
    void show(int categoryPosition, const QString &link)
    {
        // The category must be chosen first, because that is what fills ENT_lst with that
        // category's links.
        w->setCatListIndex(categoryPosition);
        const auto items = w->ENT_lst->findItems(link, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_FALSE(items.isEmpty()) << link.toStdString();
        w->ENT_lst->setCurrentItem(items.first());
        // The click handler loads the chosen reference into CurrentReferenceRs, which the deletion
        // tests then act on.
        w->ENT_lst_Click();
    }
};

} // namespace

// ---- creating -----------------------------------------------------------------------------------

TEST_F(References, NewReferencesAreStoredInBothLayersWithTheirNumberAndMeasures)
{
    start();
    struct Case
    {
        const char *name;
        int position;
        QString entry;
        QString link;
    };
    // Each link is the entry in capitals, an underscore, and the category position plus one.
    // "Lake_2" at position 5 gives "LAKE_2_6".
    const Case cases[] = {
        {"first category", 0, QStringLiteral("New Mine Site"), QStringLiteral("NEW MINE SITE_1")},
        {"last category", 21, QStringLiteral("Far Plains"), QStringLiteral("FAR PLAINS_22")},
        {"entry holding an underscore", 5, QStringLiteral("Lake_2"), QStringLiteral("LAKE_2_6")},
        {"entry holding an apostrophe", 6, QStringLiteral("O'Brien Creek"), QStringLiteral("O'BRIEN CREEK_7")},
        {"blanks only", 2, QStringLiteral("  "), QStringLiteral("  _3")},
        // A stored link in small letters is another link.
        {"case variant of a stored link", 6, QStringLiteral("Mud Creek"), QStringLiteral("MUD CREEK_7")},
    };
    double shift = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case moves the square 3000 units further and makes it larger. The first case has
        // side 1500 + 300 = 1800, shifted by 3000.
        shift += 3000;
        // Computed before the store, because afterwards the new number is itself in use.
        const qint64 unique = expectedUnique();
        const int georefBefore = int(readLayer(QStringLiteral("georef")).size());
        draw(squareInView(*w, 1500 + shift / 10, shift));
        ASSERT_FALSE(update::NewReferenceShape.isNull());
        // Null here means the dialog closed after storing. Any message shown is printed when the
        // check fails.
        EXPECT_EQ(create(c.position, c.entry), nullptr) << services.messages.texts().join(u'|').toStdString();

        const QList<StoredRef> georef = readLayer(QStringLiteral("georef"));
        const QList<StoredRef> upd = readLayer(QStringLiteral("upd_georef"));
        // Exactly one record is added, so no second write or copy reached georef.
        EXPECT_EQ(georef.size(), georefBefore + 1);
        const QList<StoredRef> stored = withLink(georef, c.link);
        const QList<StoredRef> twin = withLink(upd, c.link);
        ASSERT_EQ(stored.size(), 1);
        ASSERT_EQ(twin.size(), 1);
        EXPECT_EQ(stored[0].unique, unique);
        EXPECT_EQ(twin[0].unique, unique);
        // The measures are GEOS's of the polygon as stored, in both layers.
        const auto [area, perimeter] = geosMeasures(stored[0].rings);
        // The stored measures must match GEOS within 1e-6 map units, so they cannot come from the
        // drawn polygon if storing changed its vertices.
        EXPECT_NEAR(stored[0].area, area, 1e-6);
        EXPECT_NEAR(stored[0].perimeter, perimeter, 1e-6);
        EXPECT_NEAR(twin[0].area, area, 1e-6);
        EXPECT_NEAR(twin[0].perimeter, perimeter, 1e-6);
        EXPECT_GT(area, 0);
        // Both layers are checked after every case, so a broken header or index shows at the store
        // that caused it.
        expectSoundFiles(QStringLiteral("georef"));
        expectSoundFiles(QStringLiteral("upd_georef"));

        // The map window lists the new reference's category, and the reference is found there.
        EXPECT_EQ(w->CAT_lst->currentIndex(), c.position);
        EXPECT_TRUE(entries().contains(c.link));
        // Storing clears the pending polygon and unloads the dialog.
        EXPECT_TRUE(update::NewReferenceShape.isNull());
        EXPECT_FALSE(ui::Forms::isLoaded<frmSpatialRefInput>());
        show(c.position, c.link);
        ASSERT_TRUE(w->CurrentReferenceRs);
        // Showing the new link finds exactly one record, so the link is unique in georef.
        EXPECT_EQ(w->CurrentReferenceRs->Count(), 1);
    }
    // A link ending in "_2_6" belongs to category 6 only.
    w->setCatListIndex(1);
    // Category position 1 is "_2". LAKE_2_6 must not appear there, although its entry contains
    // "_2".
    EXPECT_FALSE(entries().contains(QStringLiteral("LAKE_2_6")));
    EXPECT_TRUE(services.messages.texts().isEmpty());
    // A stored reference shows no message and leaves the pointer at its default.
    EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
}

TEST_F(References, RefusedEntriesWriteNothingAndKeepTheDialogOpen)
{
    start();
    draw(squareInView(*w, 2000));
    // This first store takes the link "REFUSAL TEST_4", which the duplicate case then repeats in
    // small letters.
    ASSERT_EQ(create(3, QStringLiteral("Refusal Test")), nullptr);
    // The digests are taken after that store, so every refusal below must leave the files exactly
    // as they are now.
    const QByteArray georefBefore = layerDigest(QStringLiteral("georef"));
    const QByteArray updBefore = layerDigest(QStringLiteral("upd_georef"));

    struct Case
    {
        const char *name;
        QString entry;
        QString message;
        QString textAfter;
    };
    const Case cases[] = {
        {"empty entry", QString(), kUniqueEntry, QString()},
        {"duplicate in another case of the entry", QStringLiteral("refusal test"), kUniqueEntry, QString()},
        {"too long for the link field", QString(79, u'X'),
         QStringLiteral("This Entry name is too long: in this category it may have at most 78 characters."),
         QString(79, u'X')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        services.messages.clear();
        // A new polygon is drawn for each case because the Cancel at the end of the previous case
        // dropped the pending one.
        draw(squareInView(*w, 2500, 9000));
        frmSpatialRefInput *input = create(3, c.entry);
        ASSERT_NE(input, nullptr);
        // Each refusal shows exactly one message, with the pointer at its default while it is
        // shown.
        EXPECT_EQ(services.messages.texts(), QStringList{c.message});
        EXPECT_EQ(services.messages.messages().back().pointer, ui::Pointer::Default);
        // The entry text is cleared after the empty and duplicate refusals, and kept after the
        // too-long one.
        EXPECT_EQ(input->Text1->text(), c.textAfter);
        EXPECT_EQ(input->Combo1->currentIndex(), 3);
        // The pending polygon survives a refusal, so the user can correct the entry and press OK
        // again.
        EXPECT_FALSE(update::NewReferenceShape.isNull());
        EXPECT_EQ(layerDigest(QStringLiteral("georef")), georefBefore);
        EXPECT_EQ(layerDigest(QStringLiteral("upd_georef")), updBefore);
        input->cmdCancel_Click();
    }
}

TEST_F(References, OkWithoutAPendingPolygonAsksForOneAndCancelDropsIt)
{
    start();
    // No polygon: no dialog.
    w->CMDNewRef_Click();
    // The window refuses before loading the dialog.
    EXPECT_EQ(services.messages.texts(), QStringList{kNoPolygon});
    EXPECT_FALSE(ui::Forms::isLoaded<frmSpatialRefInput>());

    draw(squareInView(*w, 2000));
    w->CMDNewRef_Click();
    frmSpatialRefInput *input = ui::Forms::get<frmSpatialRefInput>();
    // The dialog offers every category and starts at the one the window's list shows.
    EXPECT_EQ(input->Combo1->count(), update::kCategoryCount);
    EXPECT_EQ(input->Combo1->currentIndex(), w->CAT_lst->currentIndex());
    // While the dialog is open the user starts another drawing and gives it up (two points only).
    services.messages.clear();
    draw(map::Polygon(QPolygonF{{0, 0}, {10, 10}, {0, 0}}));
    // Giving up a drawing clears the pending polygon even while the dialog is open.
    EXPECT_TRUE(update::NewReferenceShape.isNull());
    input->Text1->setText(QStringLiteral("Given Up"));
    input->CMDOK_Click();
    // OK checks the pending polygon again, so the dialog stays open and nothing with the "_1" link
    // is stored.
    EXPECT_EQ(services.messages.texts(), QStringList{kNoPolygon});
    EXPECT_TRUE(input->isLoaded());
    EXPECT_TRUE(withLink(readLayer(QStringLiteral("georef")), QStringLiteral("GIVEN UP_1")).isEmpty());

    draw(squareInView(*w, 2000));
    // Cancel drops a polygon that is pending at that moment.
    input->cmdCancel_Click();
    EXPECT_TRUE(update::NewReferenceShape.isNull());
    EXPECT_FALSE(ui::Forms::isLoaded<frmSpatialRefInput>());
}

// The number of a new reference, compared with the rule computed from the files alone.
TEST_F(References, TheNumberSkipsATakenSuccessor)
{
    start();
    // The sample's last record does not hold the highest number, and its successor is taken.
    const QList<StoredRef> before = readLayer(QStringLiteral("georef"));
    ASSERT_FALSE(before.isEmpty());
    // Shows that the sample is a case where the successor of the last number is taken, so the
    // fallback to the highest number is what is tested.
    EXPECT_NE(expectedUnique(), *before.last().unique + 1);
    expectNextNumber(expectedUnique());
}

TEST_F(References, TheNumberOfAnEmptyLayerIsOneWhenFree)
{
    start(QStringLiteral("empty-georef"));
    // The empty-georef sample must leave 1 free in the catalogue, so the rule's first candidate
    // applies.
    ASSERT_FALSE(sqliteColumn("SELECT \"unique\" FROM reference").contains(1));
    expectNextNumber(1);
}

TEST_F(References, TheNumberOfAnEmptyLayerAvoidsNumbersTheCatalogueUses)
{
    start(QStringLiteral("empty-georef"), [] {
        // The row goes in before the program starts, so the program sees number 1 in use and has
        // to pass it by.
        sqliteColumn("INSERT INTO reference (citid, \"unique\", PlaceTypeCode) VALUES ('B00001', 1, 'x')");
    });
    const QList<qint64> used = sqliteColumn("SELECT \"unique\" FROM reference");
    expectNextNumber(*std::max_element(used.begin(), used.end()) + 1);
}

TEST_F(References, TheNumberGoesPastSixteenBits)
{
    start(QStringLiteral("unique-32767"));
    // 32768 is one past the largest signed 16-bit value, so a number kept in 16 bits could not
    // hold it.
    ASSERT_EQ(expectedUnique(), 32768);
    expectNextNumber(32768);
}

/// Sets the `unique` of the last live record of a layer, with shapelib, before the program starts.
void setLastUnique(const char *key, int unique)
{
    DBFHandle dbf = DBFOpen(QFile::encodeName(QLatin1String(key) + QStringLiteral(".dbf")).constData(), "r+b");
    ASSERT_TRUE(dbf) << key;
    // Steps back past deleted records, so the record written is the one the program treats as
    // last.
    int last = DBFGetRecordCount(dbf) - 1;
    while (last >= 0 && DBFIsRecordDeleted(dbf, last))
        --last;
    ASSERT_GE(last, 0) << key;
    // The integer is written into the field that readLayer and the program read as the reference
    // number.
    EXPECT_TRUE(DBFWriteIntegerAttribute(dbf, last, DBFGetFieldIndex(dbf, "unique"), unique));
    DBFClose(dbf);
}

// The highest number in use may lie in the update layer or in the catalogue, and the catalogue
// may hold a number as a fraction (read as the nearest whole number): each case starts the program
// on a changed basin and stores one reference.
TEST_F(References, TheNumberIsOneAboveTheHighestInUseWhereverItIs)
{
    struct Case
    {
        const char *name;
        std::function<void()> change;
        qint64 expected;
    };
    const Case cases[] = {
        // The sample's last georef successor is taken, so the highest number decides.
        {"upd_georef holds the highest", [] { setLastUnique("upd_georef", 2000000); }, 2000001},
        {"the catalogue holds the highest as a fraction",
         [] { sqliteColumn("INSERT INTO reference (citid, \"unique\", PlaceTypeCode) VALUES ('B00001', 3000000.4, 'x')"); },
         3000001},
        // The successor of the last georef number is free in both layers: a catalogue row near it
        // decides by the whole number it reads as.
        {"a fraction that reads as the successor takes it",
         [] {
             // The new number sets the successor, 5000001. The row 5000000.7 reads as 5000001, so
             // that successor is taken and the next number is 5000001 + 1 = 5000002.
             setLastUnique("georef", 5000000);
             sqliteColumn("INSERT INTO reference (citid, \"unique\", PlaceTypeCode) VALUES ('B00001', 5000000.7, 'x')");
         },
         5000002},
        {"a fraction that reads as the number after it leaves it free",
         [] {
             // The row 5000001.6 reads as 5000002, so the successor 5000001 stays free and is
             // used.
             setLastUnique("georef", 5000000);
             sqliteColumn("INSERT INTO reference (citid, \"unique\", PlaceTypeCode) VALUES ('B00001', 5000001.6, 'x')");
         },
         5000001},
        {"the successor free everywhere", [] { setLastUnique("georef", 6000000); }, 6000001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Each case gets its own directory and fresh copy. The reset and the discard of forms
            // inside this scope let the next case start the program again.
            test::ScopedTestDir caseDir;
            start(QString(), c.change);
            expectNextNumber(c.expected);
            test::resetUpdateState();
            ui::Forms::discardAll();
        }
    }
}

TEST_F(References, AReadOnlySecondLayerLeavesBothLayersAsTheyWereAndAChangedOneIsFollowed)
{
    start();
    const QString link = QStringLiteral("BLOCKED_4");
    const int georefLive = int(readLayer(QStringLiteral("georef")).size());
    const QByteArray georefBefore = layerDigest(QStringLiteral("georef"));
    const QByteArray updBefore = layerDigest(QStringLiteral("upd_georef"));

    // Not writable: found before anything is written.
    frmSpatialRefInput *input = nullptr;
    {
        // upd_georef.dbf is a directory only within this block, and the store must notice this
        // before it writes georef.
        Unwritable blocked(QStringLiteral("upd_georef.dbf"));
        draw(squareInView(*w, 2000));
        input = create(3, QStringLiteral("Blocked"));
        ASSERT_NE(input, nullptr);
        ASSERT_EQ(services.messages.texts().size(), 1);
        EXPECT_TRUE(services.messages.texts()[0].contains(QStringLiteral("upd_georef.dbf")));
        EXPECT_EQ(services.messages.messages()[0].pointer, ui::Pointer::Default);
        EXPECT_EQ(layerDigest(QStringLiteral("georef")), georefBefore);
        EXPECT_FALSE(update::NewReferenceShape.isNull());
    }
    // Checked after the block, once the .dbf is back in place and can be read.
    EXPECT_EQ(layerDigest(QStringLiteral("upd_georef")), updBefore);

    // Another program added a record to upd_georef meanwhile: the store takes the layer as that
    // program left it and goes on, and its record stays.
    test::appendSquareAsAnotherProgram("upd_georef", "OTHER PROGRAM_3");
    services.messages.clear();
    // The same dialog and pending polygon are used again once the file is back.
    input->CMDOK_Click();
    EXPECT_TRUE(services.messages.texts().isEmpty()) << services.messages.texts().join(u'|').toStdString();
    const QList<StoredRef> inGeoref = withLink(readLayer(QStringLiteral("georef")), link);
    const QList<StoredRef> inUpd = withLink(readLayer(QStringLiteral("upd_georef")), link);
    ASSERT_EQ(inGeoref.size(), 1);
    ASSERT_EQ(inUpd.size(), 1);
    EXPECT_EQ(inGeoref[0].unique, inUpd[0].unique);
    // Only one record was added in all, so the refused attempt wrote nothing to georef.
    EXPECT_EQ(readLayer(QStringLiteral("georef")).size(), georefLive + 1);
    // The record the other program appended is still there after the store.
    EXPECT_EQ(withLink(readLayer(QStringLiteral("upd_georef")), QStringLiteral("OTHER PROGRAM_3")).size(), 1);
    expectSoundFiles(QStringLiteral("georef"));
    expectSoundFiles(QStringLiteral("upd_georef"));
    EXPECT_FALSE(input->isLoaded());
    w->setCatListIndex(3);
    EXPECT_TRUE(entries().contains(link));
}

// ---- deleting -----------------------------------------------------------------------------------

TEST_F(References, DeletingRemovesTheReferenceAndItsTwinAndTheChosenRows)
{
    start();
    // A stale upd_georef record with the same link but another number comes first: it stays.
    draw(squareInView(*w, 2000));
    // "Decoy" is stored first, so its upd_georef record comes before the real one in file order.
    ASSERT_EQ(create(2, QStringLiteral("Decoy")), nullptr);
    draw(squareInView(*w, 2000, 5000));
    ASSERT_EQ(create(2, QStringLiteral("Twin Test")), nullptr);
    {
        // Giving the decoy's upd_georef record the link "TWIN TEST_3" leaves it with its own,
        // different number.
        auto records = update::UpdGeorefLayer->SearchExpression(QStringLiteral("LINK = 'DECOY_3'"));
        records->Edit();
        records->Fields(QStringLiteral("link")).setValue(QStringLiteral("TWIN TEST_3"));
        records->Update();
    }
    const QString link = QStringLiteral("TWIN TEST_3");
    const qint64 unique = *withLink(readLayer(QStringLiteral("georef")), link)[0].unique;
    ASSERT_EQ(withLink(readLayer(QStringLiteral("upd_georef")), link).size(), 2);

    show(2, link);
    // The chosen list holds the link twice among other links, to show that every copy of it is
    // removed.
    for (const char *chosen : {"A_1", "TWIN TEST_3", "TWIN TEST_3", "C_3"})
        w->SEL_lst->addItem(QLatin1String(chosen));
    services.messages.answerNext(ui::MsgBoxResult::Yes);
    // Counts the map's drawing calls from here, so only the deletion's flashing of the shape is
    // counted.
    korvis::test::MapDrawCounts counts(*w->Map1);
    w->CMDDelRef_Click();

    ASSERT_EQ(services.messages.messages().size(), 1);
    const auto &question = services.messages.messages()[0];
    EXPECT_EQ(question.text, QStringLiteral("Are you sure you want to delete this record?"));
    EXPECT_EQ(question.title, QStringLiteral("KORVIS Reference"));
    EXPECT_EQ(question.buttons, ui::MsgBoxButtons::YesNo);
    EXPECT_GT(counts.flashes, 0);

    EXPECT_TRUE(withLink(readLayer(QStringLiteral("georef")), link).isEmpty());
    const QList<StoredRef> left = withLink(readLayer(QStringLiteral("upd_georef")), link);
    ASSERT_EQ(left.size(), 1);
    // The remaining upd_georef record is the decoy. Only the record whose number matches is
    // removed.
    EXPECT_NE(left[0].unique, unique);
    QStringList chosen;
    for (int i = 0; i < w->SEL_lst->count(); ++i)
        chosen << w->SEL_lst->item(i)->text();
    EXPECT_EQ(chosen, (QStringList{QStringLiteral("A_1"), QStringLiteral("C_3")}));
    EXPECT_FALSE(entries().contains(link));
    EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
    expectSoundFiles(QStringLiteral("georef"));
    expectSoundFiles(QStringLiteral("upd_georef"));
}

TEST_F(References, DeletionRefusalsChangeNothing)
{
    start();
    draw(squareInView(*w, 2000));
    ASSERT_EQ(create(4, QStringLiteral("Keep Me")), nullptr);
    const QString ownLink = QStringLiteral("KEEP ME_5");

    // A reference that a catalogue record points at.
    const qint64 referenced = sqliteColumn("SELECT \"unique\" FROM reference WHERE \"unique\" IS NOT NULL").value(0);
    QString referencedLink;
    for (const StoredRef &ref : readLayer(QStringLiteral("georef"))) {
        if (ref.unique == referenced)
            referencedLink = ref.link;
    }
    ASSERT_FALSE(referencedLink.isEmpty());
    // A record without a shape, stored by other means.
    {
        // Added through the program's layer with no shape set, so the window finds the record but
        // has nothing to draw.
        auto records = update::GeorefLayer->Records();
        records->AddNew();
        records->Fields(QStringLiteral("unique")).setValue(999001);
        records->Fields(QStringLiteral("link")).setValue(QStringLiteral("NO SHAPE_5"));
        records->Update();
    }

    struct Case
    {
        const char *name;
        QString link;
        ui::MsgBoxResult answer;
        QStringList messages;
        QString unwritable;
    };
    const QString question = QStringLiteral("Are you sure you want to delete this record?");
    const Case cases[] = {
        {"answer No", ownLink, ui::MsgBoxResult::No, {question}, {}},
        {"referenced by the catalogue", referencedLink, ui::MsgBoxResult::Yes, {question, kReferenced}, {}},
        {"no shape", QStringLiteral("NO SHAPE_5"), ui::MsgBoxResult::Yes,
         {QStringLiteral("No shape to this record. Use Plotwise to delete.")}, {}},
        {"second layer not writable", ownLink, ui::MsgBoxResult::Yes, {question, QString()},
         QStringLiteral("upd_georef.shx")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Unwritable> blocked;
        if (!c.unwritable.isEmpty())
            blocked.emplace(c.unwritable);
        // The category position is the link's last "_" section minus one, so "KEEP ME_5" gives 4.
        const int category = c.link.section(u'_', -1).toInt() - 1;
        show(category, c.link);
        const QByteArray georefBefore = layerDigest(QStringLiteral("georef"));
        const QByteArray updBefore = layerDigest(QStringLiteral("upd_georef"));
        services.messages.clear();
        // An answer is queued only when the case expects the question. The no-shape case is
        // refused before any question is asked.
        if (c.messages.first() == question)
            services.messages.answerNext(c.answer);
        w->SEL_lst->clear();
        w->SEL_lst->addItem(c.link);
        w->CMDDelRef_Click();
        const QStringList texts = services.messages.texts();
        ASSERT_EQ(texts.size(), c.messages.size()) << texts.join(u'|').toStdString();
        for (int i = 0; i < texts.size(); ++i) {
            if (!c.messages[i].isEmpty()) {
                EXPECT_EQ(texts[i], c.messages[i]);
            }
        }
        // An empty expected text marks the file error, whose wording only has to name the blocked
        // file.
        if (c.messages.size() == 2 && c.messages[1].isEmpty()) {
            EXPECT_TRUE(texts[1].contains(QStringLiteral("upd_georef.shx"))) << texts[1].toStdString();
        }
        if (c.messages.value(1) == kReferenced) {
            // The refusal comes while the pointer still shows the hourglass, yet the check below
            // shows it at its default afterwards.
            EXPECT_EQ(services.messages.messages()[1].pointer, ui::Pointer::Hourglass);
        }
        EXPECT_EQ(layerDigest(QStringLiteral("georef")), georefBefore);
        EXPECT_EQ(layerDigest(QStringLiteral("upd_georef")), updBefore);
        // A refused deletion leaves the chosen link in the list.
        EXPECT_EQ(w->SEL_lst->count(), 1);
        EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
    }
}

// Another program deleted the reference shown here meanwhile: the deletion says so and writes
// nothing, and the list shows the layer as that program left it.
TEST_F(References, AReferenceAnotherProgramDeletedMeanwhileIsRefusedAndLeavesTheList)
{
    start();
    draw(squareInView(*w, 2000));
    ASSERT_EQ(create(4, QStringLiteral("Gone Elsewhere")), nullptr);
    const QString link = QStringLiteral("GONE ELSEWHERE_5");
    // The reference is shown before the other program deletes it, so the window still holds the
    // old record.
    show(4, link);
    test::deleteAsAnotherProgram("georef", "GONE ELSEWHERE_5");
    test::deleteAsAnotherProgram("upd_georef", "GONE ELSEWHERE_5");
    const QByteArray georefBefore = layerDigest(QStringLiteral("georef"));
    const QByteArray updBefore = layerDigest(QStringLiteral("upd_georef"));
    services.messages.clear();
    services.messages.answerNext(ui::MsgBoxResult::Yes);
    w->CMDDelRef_Click();
    const QStringList texts = services.messages.texts();
    ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
    // Two messages: the question, then a refusal naming the georef record that disappeared.
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("The spatial reference was not deleted: record "))
                && texts[1].endsWith(QStringLiteral(" of georef was deleted by another program in the meantime.")))
        << texts[1].toStdString();
    EXPECT_EQ(layerDigest(QStringLiteral("georef")), georefBefore);
    EXPECT_EQ(layerDigest(QStringLiteral("upd_georef")), updBefore);
    // The list is refilled from the layer as the other program left it.
    EXPECT_FALSE(entries().contains(link));
    EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
}

// Whether a catalogue row points at a reference is decided by the number each row reads as: rows
// holding the numbers next to it do not stop the deletion, one holding it (or a fraction read as
// it) does.
TEST_F(References, OnlyARowHoldingTheReferencesNumberStopsItsDeletion)
{
    start();
    struct Case
    {
        const char *name;
        // Each offset is written with one decimal place. For a reference numbered 57, the offsets
        // -0.6 and 1.4 become 56.4 and 58.4, which read as 56 and 58, while 0.4 becomes 57.4,
        // which reads as 57.
        std::vector<double> offsets;  // catalogue rows at the reference's number plus these
        bool refused;
    };
    const Case cases[] = {
        {"the numbers on either side", {-1, 1, -0.6, 1.4}, false},
        {"the number itself", {-1, 0, 1}, true},
        {"a fraction read as the number", {0.4}, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case stores a new reference in category 0, with its own entry and a square moved by
        // 3000 units more.
        const QString link = QStringLiteral("NEIGHBOURS %1_1").arg(++n);
        draw(squareInView(*w, 2000, 3000.0 * n));
        ASSERT_EQ(create(0, QStringLiteral("Neighbours %1").arg(n)), nullptr);
        const auto stored = withLink(readLayer(QStringLiteral("georef")), link);
        ASSERT_EQ(stored.size(), 1);
        const qint64 unique = *stored[0].unique;
        for (double offset : c.offsets) {
            const QByteArray sql = QStringLiteral("INSERT INTO reference (citid, \"unique\", PlaceTypeCode) VALUES ('B00001', %1, 'x')")
                                       .arg(double(unique) + offset, 0, 'f', 1)
                                       .toUtf8();
            // The rows of earlier cases stay in the catalogue. Each case tests only against its
            // own new number.
            sqliteColumn(sql.constData());
        }
        show(0, link);
        services.messages.clear();
        services.messages.answerNext(ui::MsgBoxResult::Yes);
        w->CMDDelRef_Click();
        EXPECT_EQ(services.messages.texts().contains(kReferenced), c.refused);
        // A refused deletion keeps the georef record and a permitted one removes it.
        EXPECT_EQ(withLink(readLayer(QStringLiteral("georef")), link).isEmpty(), !c.refused);
    }
}

TEST_F(References, NothingShownMeansNothingToDeleteOrZoomTo)
{
    start();
    int empty = -1;
    // Looks for the first category whose list is empty.
    for (int position = 0; position < w->CAT_lst->count() && empty < 0; ++position) {
        w->setCatListIndex(position);
        if (w->ENT_lst->count() == 0)
            empty = position;
    }
    if (empty < 0) {
        // Make one empty: no category of the sample may be, so use the list's own state instead.
        w->CurrentReferenceRs = update::GeorefLayer->SearchExpression(QStringLiteral("LINK = 'NOTHING'"));
    }
    // Zoom to the shown reference must leave the extent exactly as it was when nothing is shown.
    const map::Rectangle extent = w->Map1->Extent();
    const QByteArray georefBefore = layerDigest(QStringLiteral("georef"));
    w->CMDDelRef_Click();
    w->Toolbar1_ButtonClick(QStringLiteral("ZoomGraphic"));
    EXPECT_TRUE(services.messages.texts().isEmpty());
    EXPECT_EQ(w->Map1->Extent(), extent);
    EXPECT_EQ(layerDigest(QStringLiteral("georef")), georefBefore);
}

TEST_F(References, AReferenceNotInTheUpdateLayerIsDeletedFromGeorefOnly)
{
    start();
    // A georef reference whose link the update layer does not hold and no catalogue row points at.
    const QList<qint64> referenced = sqliteColumn("SELECT \"unique\" FROM reference WHERE \"unique\" IS NOT NULL");
    const QList<StoredRef> upd = readLayer(QStringLiteral("upd_georef"));
    std::optional<StoredRef> target;
    for (const StoredRef &ref : readLayer(QStringLiteral("georef"))) {
        // Picks a live georef record with a number, no catalogue row, no twin in upd_georef, a
        // shape, a category suffix of 1 or more, and a link unique in georef.
        if (ref.unique && !referenced.contains(*ref.unique) && withLink(upd, ref.link).isEmpty() && !ref.rings.isEmpty()
            && ref.link.section(u'_', -1).toInt() >= 1 && withLink(readLayer(QStringLiteral("georef")), ref.link).size() == 1) {
            target = ref;
            break;
        }
    }
    ASSERT_TRUE(target);
    const QByteArray updBefore = layerDigest(QStringLiteral("upd_georef"));
    // The category comes from the link's suffix minus one, as in the refusal test.
    show(target->link.section(u'_', -1).toInt() - 1, target->link);
    w->CMDDelRef_Click();
    EXPECT_TRUE(withLink(readLayer(QStringLiteral("georef")), target->link).isEmpty());
    // upd_georef stays byte for byte as it was, because no record there holds the link.
    EXPECT_EQ(layerDigest(QStringLiteral("upd_georef")), updBefore);
}

// ---- the whole way, with the mouse --------------------------------------------------------------

namespace {

void post(QWidget *target, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    // The event is only queued. It is delivered later, when the event loop runs.
    QApplication::postEvent(target, new QMouseEvent(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier));
}

void send(QWidget *target, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    // The event is delivered at once and handled before this returns.
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void click(QWidget *target, QPointF at)
{
    // A press and a release at one point, both sent at once, as one left click.
    send(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

} // namespace

TEST_F(References, DrawCreateFindAndDeleteWithTheMouse)
{
    // Sets up without start(), so the map keeps its own tracker and real mouse events draw the
    // polygon.
    test::copySampleBasinHere();
    ASSERT_TRUE(ui::runGuarded([] { update::Main(); }));
    w = ui::Forms::get<frmSpatial>();
    w->Map1->setFlashInterval(0);
    map::MapControl *map = w->Map1;

    // The polygon tool: the status bar follows the pointer, the pointer is the cross-hair.
    w->toolbarButton(QStringLiteral("Polygons"))->trigger();
    send(map, QEvent::MouseMove, {40, 40}, Qt::NoButton, Qt::NoButton);
    // The value 2 is what the map reports while the polygon tool is active.
    EXPECT_EQ(map->MousePointer(), 2);
    EXPECT_TRUE(w->Panels(2)->text().startsWith(QStringLiteral("East:")));

    // Three clicks and a double click at the last corner; the first press starts the tracking.
    post(map, QEvent::MouseButtonRelease, {40, 40}, Qt::LeftButton, Qt::NoButton);
    post(map, QEvent::MouseButtonPress, {120, 40}, Qt::LeftButton, Qt::LeftButton);
    post(map, QEvent::MouseButtonRelease, {120, 40}, Qt::LeftButton, Qt::NoButton);
    post(map, QEvent::MouseButtonPress, {120, 110}, Qt::LeftButton, Qt::LeftButton);
    post(map, QEvent::MouseButtonRelease, {120, 110}, Qt::LeftButton, Qt::NoButton);
    post(map, QEvent::MouseButtonDblClick, {120, 110}, Qt::LeftButton, Qt::LeftButton);
    post(map, QEvent::MouseButtonRelease, {120, 110}, Qt::LeftButton, Qt::NoButton);
    send(map, QEvent::MouseButtonPress, {40, 40}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_FALSE(update::NewReferenceShape.isNull());
    const map::Rectangle drawn = update::NewReferenceShape.Extent();
    // The first corner, pixel column 40, becomes the drawn extent's left edge in map units.
    EXPECT_EQ(map->ToMapPoint(40, 40).X(), drawn.Left());
    // Pixel row 40 is the upper corners' row on screen, and its map y is the extent's Top.
    EXPECT_EQ(map->ToMapPoint(120, 40).Y(), drawn.Top());

    w->CMDNewRef->click();
    ASSERT_TRUE(ui::Forms::isLoaded<frmSpatialRefInput>());
    frmSpatialRefInput *input = ui::Forms::get<frmSpatialRefInput>();
    EXPECT_EQ(input->Caption(), QStringLiteral("Spatial Reference Data Input"));
    input->Combo1->setCurrentIndex(7);
    input->Text1->setText(QStringLiteral("Mouse Drawn"));
    // Category position 7 with "Mouse Drawn" gives the link "MOUSE DRAWN_8".
    input->CMDOK->click();
    EXPECT_FALSE(ui::Forms::isLoaded<frmSpatialRefInput>());
    const QString link = QStringLiteral("MOUSE DRAWN_8");
    ASSERT_EQ(withLink(readLayer(QStringLiteral("georef")), link).size(), 1);
    ASSERT_EQ(withLink(readLayer(QStringLiteral("upd_georef")), link).size(), 1);

    // Found in the list of its category, which the window now shows; a click shows it.
    EXPECT_EQ(w->CAT_lst->currentIndex(), 7);
    const auto items = w->ENT_lst->findItems(link, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_EQ(items.size(), 1);
    // Scrolling first makes the item's rectangle visible, so a click at its centre hits the item.
    w->ENT_lst->scrollToItem(items[0]);
    click(w->ENT_lst->viewport(), w->ENT_lst->visualItemRect(items[0]).center());
    // A real click on the list shows the reference, as show() does by calling the handler.
    EXPECT_EQ(w->entText(), link);
    ASSERT_TRUE(w->CurrentReferenceRs);
    EXPECT_EQ(w->CurrentReferenceRs->Fields(QStringLiteral("link")).valueText(), link);

    services.messages.answerNext(ui::MsgBoxResult::Yes);
    w->CMDDelRef->click();
    EXPECT_TRUE(withLink(readLayer(QStringLiteral("georef")), link).isEmpty());
    EXPECT_TRUE(withLink(readLayer(QStringLiteral("upd_georef")), link).isEmpty());
    // After the deletion the current list no longer holds the link.
    EXPECT_FALSE(w->ENT_lst->findItems(link, Qt::MatchExactly).size());
    expectSoundFiles(QStringLiteral("georef"));
    expectSoundFiles(QStringLiteral("upd_georef"));
}

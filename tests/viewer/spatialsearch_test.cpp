/*
 * Checks the viewer's place search window against its own reading of the sample basin's
 * shapefiles, made through shapelib and GEOS. Each test sets the window's target, shape source,
 * method, distance, theme boxes and area filter, clicks the search button, and compares what comes
 * back with feature ids that GEOS computes from the same files. What is compared includes the
 * result features, the selection tables, the history levels, the messages and the temporary
 * reference list. The SpatialSearch fixture starts the main window and derives a search rectangle
 * and its centre point from a layer's extent. Its helpers read results back from the global result
 * set, catseltable, g_seltable and the tempshape list. Any modal form a click opens must be
 * expected before the click, and the source must be set before the method and distance are read by
 * the search.
 */
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "platform/engine/database.h"
#include "platform/engine/databasetestaccess.h"
#include "platform/engine/sqliteconnection.h"
#include "platform/engine/recordset.h"
#include "platform/engine/writefault.h"
#include "platform/map/layer.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "tests/common/scopedenv.h"
#include "viewer/catalogue/frmbrowser.h"
#include "viewer/records/frmvieweffectrecord.h"
#include "viewer/records/frmviewrecord.h"
#include "viewer/start/general.h"
#include "viewer/start/history.h"
#include "viewer/workspace/frmspatial.h"
#include "viewer/workspace/spatialsearch.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <geos_c.h>
#include <shapefil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <set>

#include <sys/resource.h>

using namespace korvis;
using namespace korvis::viewer;

namespace {

// Target indices are used both as Combo2 list indices and as map layer indices, since
// layer(target)->Name() gives the shapefile key read by expectedIds. The source constants are
// Combo1 indices, and the lakes entry sits one past the lakes layer index.
constexpr int kCatalogue = 0;
constexpr int kStressors = 3;
constexpr int kTowns = 4;
constexpr int kLakes = 30;
constexpr int kSourceTool = 0;
constexpr int kSourceLakes = kLakes + 1;

// ---- an independent reading of the shapefiles, straight through shapelib and GEOS ---------------

struct GeosDeleter
{
    // The deleter carries the context because the reentrant destroy call needs it, so every
    // GeosPtr must be released before the Geos that made it finishes its context.
    GEOSContextHandle_t ctx;
    void operator()(GEOSGeometry *g) const { GEOSGeom_destroy_r(ctx, g); }
};
using GeosPtr = std::unique_ptr<GEOSGeometry, GeosDeleter>;

// Owns one reentrant GEOS context for its whole lifetime and builds every geometry the tests
// compare against in that context. The destructor finishes the context, so geometries held in
// fixture members or locals must be gone before a Geos is destroyed. readLayer turns each
// shapefile record into a GEOS geometry: points stay points, arcs become multi-linestrings and
// polygon shapes become multi-polygons. It keeps a null slot for every empty record, so vector
// index plus one matches the feature id the window reports.
class Geos
{
public:
    Geos() : mCtx(GEOS_init_r()) {}
    ~Geos() { GEOS_finish_r(mCtx); }
    GEOSContextHandle_t ctx() const { return mCtx; }
    // A null pointer gives an empty GeosPtr whose deleter is not called, which is how empty
    // records and failed creations travel through the tests.
    GeosPtr own(GEOSGeometry *g) const { return GeosPtr(g, GeosDeleter{mCtx}); }

    GeosPtr point(double x, double y) const { return own(GEOSGeom_createPointFromXY_r(mCtx, x, y)); }

    GeosPtr rectangle(const map::Rectangle &r) const
    {
        // The GEOS call takes xmin, ymin, xmax, ymax, so this relies on Bottom being the smaller y
        // and Top the larger, as the fixture builds its rectangle.
        return own(GEOSGeom_createRectangle_r(mCtx, r.Left(), r.Bottom(), r.Right(), r.Top()));
    }

    /// Every record of `<key>.shp` in the current folder, by record number (null for deleted or
    /// empty shapes). Outer rings are clockwise and holes counter-clockwise, each after its shell.
    std::vector<GeosPtr> readLayer(const QString &key) const
    {
        std::vector<GeosPtr> out;
        // The path is relative to the current folder and encoded for the file system; if the file
        // cannot be opened the result is empty, so a test then sees no features rather than an
        // error.
        SHPHandle shp = SHPOpen(QFile::encodeName(key + QStringLiteral(".shp")).constData(), "rb");
        if (!shp)
            return out;
        int count = 0, type = 0;
        // Only the record count is needed; the type is read but each record's own type decides the
        // conversion, and the bounds outputs are skipped with null.
        SHPGetInfo(shp, &count, &type, nullptr, nullptr);
        for (int i = 0; i < count; ++i) {
            SHPObject *o = SHPReadObject(shp, i);
            // Exactly one entry is pushed per record, even for an unreadable one, so out[i] is
            // always record i and i + 1 is its feature id.
            out.push_back(o ? toGeos(*o) : GeosPtr(nullptr, GeosDeleter{mCtx}));
            if (o)
                SHPDestroyObject(o);
        }
        SHPClose(shp);
        return out;
    }

private:
    // Builds a 2D sequence from the vertices in [from, to); the geometry constructor it is passed
    // to takes ownership of the sequence.
    GEOSCoordSequence *sequence(const SHPObject &o, int from, int to) const
    {
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(mCtx, unsigned(to - from), 2);
        for (int k = from; k < to; ++k)
            GEOSCoordSeq_setXY_r(mCtx, seq, unsigned(k - from), o.padfX[k], o.padfY[k]);
        return seq;
    }

    GeosPtr toGeos(const SHPObject &o) const
    {
        // A record with no vertices becomes null, and expectedIds skips null features so they are
        // never counted as hits.
        if (o.nVertices == 0)
            return GeosPtr(nullptr, GeosDeleter{mCtx});
        if (o.nSHPType == SHPT_POINT)
            return point(o.padfX[0], o.padfY[0]);
        // A part ends where the next one starts, and the last part ends at the vertex count; for
        // example, part starts 0 and 5 with 9 vertices give the ranges [0,5) and [5,9).
        auto partEnd = [&](int p) { return p + 1 < o.nParts ? o.panPartStart[p + 1] : o.nVertices; };
        std::vector<GEOSGeometry *> pieces;
        if (o.nSHPType == SHPT_ARC) {
            for (int p = 0; p < o.nParts; ++p)
                pieces.push_back(GEOSGeom_createLineString_r(mCtx, sequence(o, o.panPartStart[p], partEnd(p))));
            return own(GEOSGeom_createCollection_r(mCtx, GEOS_MULTILINESTRING, pieces.data(), unsigned(pieces.size())));
        }
        // Polygon parts are grouped in order: each ring becomes a shell, and the counter-clockwise
        // rings that follow it become its holes until a clockwise ring starts the next polygon.
        int p = 0;
        while (p < o.nParts) {
            GEOSGeometry *shell = GEOSGeom_createLinearRing_r(mCtx, sequence(o, o.panPartStart[p], partEnd(p)));
            std::vector<GEOSGeometry *> holes;
            // A clockwise ring ends the group: it is destroyed and the loop breaks without
            // advancing p, so the outer loop rebuilds that same part as the next shell. For
            // example, rings CW, CCW, CCW, CW give polygon(shell 0, holes 1 and 2) and
            // polygon(shell 3).
            for (++p; p < o.nParts; ++p) {
                GEOSGeometry *ring = GEOSGeom_createLinearRing_r(mCtx, sequence(o, o.panPartStart[p], partEnd(p)));
                char ccw = 0;
                // The flag is set to non-zero when the ring runs counter-clockwise, which in
                // shapefile winding marks a hole.
                GEOSCoordSeq_isCCW_r(mCtx, GEOSGeom_getCoordSeq_r(mCtx, ring), &ccw);
                if (!ccw) {
                    GEOSGeom_destroy_r(mCtx, ring);
                    break;
                }
                holes.push_back(ring);
            }
            pieces.push_back(GEOSGeom_createPolygon_r(mCtx, shell, holes.data(), unsigned(holes.size())));
        }
        // Even a single-part shape becomes a multi-polygon, so every polygon record has the same
        // geometry type.
        return own(GEOSGeom_createCollection_r(mCtx, GEOS_MULTIPOLYGON, pieces.data(), unsigned(pieces.size())));
    }

    GEOSContextHandle_t mCtx;
};

/// Reads a numeric .dbf field of every record of `<key>.dbf`.
std::vector<double> readNumbers(const QString &key, const char *field)
{
    // Gives one value per dbf record, in record order, so index i lines up with readLayer's index
    // i. A missing field or a null attribute gives NaN, and an unopenable file gives an empty
    // vector.
    std::vector<double> out;
    DBFHandle dbf = DBFOpen(QFile::encodeName(key + QStringLiteral(".dbf")).constData(), "rb");
    if (!dbf)
        return out;
    // The index is -1 when the field does not exist, in which case every record reads as NaN.
    const int column = DBFGetFieldIndex(dbf, field);
    for (int i = 0; i < DBFGetRecordCount(dbf); ++i)
        out.push_back(column >= 0 && !DBFIsAttributeNULL(dbf, i, column) ? DBFReadDoubleAttribute(dbf, i, column)
                                                                          : std::nan(""));
    DBFClose(dbf);
    return out;
}

// The three ways a search shape is given: a drawn rectangle, a clicked point, or the lake with the
// largest AREA picked from the lakes layer.
enum class Source { Rectangle, Point, PickedLake };
// The values equal the List1 indices that setMethod selects, and they also index the name table in
// caseName.
enum class Method { Contains = 0, Intersect = 1, Within = 2 };

struct SearchCase
{
    Method method;
    int target;
    Source source;
};

// The arrays are indexed by the enum values, so their order must follow the enumerators of Method
// and Source.
std::string caseName(const SearchCase &c)
{
    const char *methods[] = {"contains", "intersect", "within"};
    const char *sources[] = {"rectangle", "point", "picked lake"};
    return std::string(methods[int(c.method)]) + " / target " + std::to_string(c.target) + " / "
           + sources[int(c.source)];
}

// ---- the window on the sample basin -------------------------------------------------------------

struct SpatialSearch : ::testing::Test
{
    // Declared first, so it is built before anything else in the fixture and destroyed last.
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    // The fixture starts the window in its constructor and never deletes it.
    frmSpatial *spatial = nullptr;
    Geos geos;
    // Both are set in the constructor, but a test may overwrite rectangle before calling useSource
    // or expectedIds; both read it at call time.
    map::Rectangle rectangle;
    map::Point point;

    SpatialSearch()
    {
        // services is already built when this body runs, so messages from startup are recorded
        // too; they are cleared before any test looks at them.
        spatial = test::startMainWindowHere();
        spatial->Map1->setFlashInterval(0);
        services.messages.clear();
        // A rectangle over a quarter of the basin's middle, and its centre.
        const map::Rectangle full = spatial->Map1->Layers().Item(26)->dataSet()->Extent();
        // For an extent running from 0 to 1000 on both axes, the rectangle spans x 350 to 600 and
        // y 350 to 600, with its top above its bottom, and the point is its centre at (475, 475).
        rectangle = map::Rectangle(full.Left() + 0.35 * full.Width(), full.Bottom() + 0.6 * full.Height(),
                                   full.Left() + 0.6 * full.Width(), full.Bottom() + 0.35 * full.Height());
        point = map::Point((rectangle.Left() + rectangle.Right()) / 2, (rectangle.Top() + rectangle.Bottom()) / 2);
    }
    // The reset runs in the destructor body, while the window and the recording services still
    // exist.
    ~SpatialSearch() override { test::resetViewerState(); }

    map::MapLayerPtr layer(int index) const { return spatial->Map1->Layers().Item(index); }

    /// The largest lake: a picked feature with holes and many neighbours.
    map::FeatureSetPtr largestLake() const
    {
        const std::vector<double> areas = readNumbers(QStringLiteral("lakes"), "AREA");
        const auto largest = std::max_element(areas.begin(), areas.end()) - areas.begin();
        return layer(kLakes)->SearchExpression(QStringLiteral("featureid = ") + QString::number(largest + 1));
    }

    /// Sets the search shape as the map tools would.
    void useSource(Source source)
    {
        spatial->setCombo1ListIndex(source == Source::PickedLake ? kSourceLakes : kSourceTool);
        switch (source) {
        case Source::Rectangle:
            PickedShape = map::Shape(rectangle);
            spatial->SearchExtent = rectangle;
            break;
        case Source::Point:
            PickedShape = map::Shape(point);
            // A point has a zero-size extent at its own position.
            spatial->SearchExtent = map::Rectangle::atPoint(point);
            break;
        case Source::PickedLake:
            PickedFeatures = largestLake();
            spatial->SearchExtent = spatial->GetRecordsetBounds(PickedFeatures);
            break;
        }
    }

    /// The search shape of a source as GEOS geometry, made from the shapefile.
    GeosPtr searchGeometry(Source source)
    {
        switch (source) {
        case Source::Rectangle:
            return geos.rectangle(rectangle);
        case Source::Point:
            return geos.point(point.X(), point.Y());
        case Source::PickedLake: {
            std::vector<GeosPtr> lakes = geos.readLayer(QStringLiteral("lakes"));
            const std::vector<double> areas = readNumbers(QStringLiteral("lakes"), "AREA");
            const auto largest = std::max_element(areas.begin(), areas.end()) - areas.begin();
            return geos.own(GEOSUnaryUnion_r(geos.ctx(), lakes[size_t(largest)].get()));
        }
        }
        // Reached only for a value outside the enum; it gives a null shape.
        return GeosPtr(nullptr, GeosDeleter{geos.ctx()});
    }

    /// Feature ids (record number + 1) of the layer's features that meet the search shape.
    std::vector<int> expectedIds(const QString &key, Method method, Source source, double distance,
                                 double areaBelow = -1)
    {
        const GeosPtr search = searchGeometry(source);
        const std::vector<GeosPtr> features = geos.readLayer(key);
        const std::vector<double> areas = areaBelow >= 0 ? readNumbers(key, "AREA") : std::vector<double>();
        std::vector<int> ids;
        for (size_t i = 0; i < features.size(); ++i) {
            const GEOSGeometry *g = features[i].get();
            if (!g)
                continue;
            bool hit = false;
            if (method == Method::Contains)
                hit = GEOSContains_r(geos.ctx(), search.get(), g) == 1;
            else if (method == Method::Intersect)
                hit = GEOSIntersects_r(geos.ctx(), search.get(), g) == 1;
            else {
                double d = 0;
                // The call returns 1 on success, so a failed distance computation counts as a
                // miss.
                hit = GEOSDistance_r(geos.ctx(), search.get(), g, &d) == 1 && d <= distance;
            }
            if (hit && areaBelow >= 0)
                hit = areas[i] < areaBelow;
            if (hit)
                ids.push_back(int(i) + 1);
        }
        return ids;
    }

    /// The catalogue ids the references with these georef record numbers name (sorted).
    static QStringList catalogueIdsOf(const std::vector<int> &georefIds)
    {
        // Maps georef ids to their stored unique values, then asks the catalogue for the master
        // records whose citid appears in reference under those values. The result comes back
        // sorted.
        const std::vector<double> uniques = readNumbers(QStringLiteral("georef"), "unique");
        QStringList values;
        for (int id : georefIds)
            values << QString::number(qint64(uniques[size_t(id - 1)]));
        // Returns before building a query with an empty IN list.
        if (values.isEmpty())
            return {};
        return column(QStringLiteral("SELECT CiId FROM master WHERE CiId IN (SELECT citid FROM reference WHERE [unique] IN (")
                      + values.join(QLatin1Char(',')) + QStringLiteral("))"));
    }

    // Reads one field of every row and sorts the list, so comparisons do not depend on the query's
    // row order.
    static QStringList column(const QString &sql, const QString &field = QStringLiteral("CiId"))
    {
        QStringList out;
        auto rows = CatalogueDb->OpenRecordset(sql, engine::dbOpenSnapshot);
        for (; !rows->EOF_(); rows->MoveNext())
            out << rows->Fields(field).Value().toString();
        out.sort();
        return out;
    }

    // Reads the result set from its first row, in the order it holds. A missing result records a
    // failure and gives an empty list, so the comparison that follows also fails.
    static std::vector<int> resultIds()
    {
        std::vector<int> ids;
        if (!ResultFeatures) {
            ADD_FAILURE() << "no result";
            return ids;
        }
        for (ResultFeatures->MoveFirst(); !ResultFeatures->Eof(); ResultFeatures->MoveNext())
            ids.push_back(ResultFeatures->Fields(QStringLiteral("featureid")).Value().toInt());
        return ids;
    }

    // Keeps the table's row order unsorted, so tests compare it with ids in record order.
    static std::vector<int> gSeltable()
    {
        std::vector<int> ids;
        auto rows = CatalogueDb->OpenRecordset(QStringLiteral("SELECT featureid FROM g_seltable"), engine::dbOpenSnapshot);
        for (; !rows->EOF_(); rows->MoveNext())
            ids.push_back(rows->Fields(QStringLiteral("featureid")).Value().toInt());
        return ids;
    }

    // Builds the lines the reference list file should hold: the header "unique" and then one
    // unique value per id, in the order given.
    static QList<QByteArray> uniquesOf(const std::vector<int> &georefIds)
    {
        const std::vector<double> uniques = readNumbers(QStringLiteral("georef"), "unique");
        QList<QByteArray> out{"unique"};
        for (int id : georefIds)
            out << QByteArray::number(qint64(uniques[size_t(id - 1)]));
        return out;
    }

    static QList<QByteArray> tempshapeLines()
    {
        QFile file(tempShapeListPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The file ends with a line break, which split leaves as an empty last element; that
        // element is dropped, and the \r of each CRLF line end is stripped.
        QList<QByteArray> lines = file.readAll().split('\n');
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.pop_back();
        for (QByteArray &line : lines)
            if (line.endsWith('\r'))
                line.chop(1);
        return lines;
    }

    // The method enumerators equal the List1 indices.
    void setMethod(Method method) { spatial->setList1ListIndex(int(method)); }

    QStringList messages() const { return services.messages.texts(); }
};

TEST_F(SpatialSearch, FindsWhatGeosFindsForEveryMethodTargetAndShapeSource)
{
    // Only the Within method uses the distance, but the text is set for every case, as a user
    // would type it.
    constexpr double kDistance = 5000;
    int nonEmpty = 0;
    for (Method method : {Method::Contains, Method::Intersect, Method::Within}) {
        // Covers 27 combinations in all: three methods, three targets and three shape sources.
        for (int target : {kCatalogue, kStressors, kTowns}) {
            for (Source source : {Source::Rectangle, Source::Point, Source::PickedLake}) {
                const SearchCase c{method, target, source};
                SCOPED_TRACE(caseName(c));
                spatial->setCombo2ListIndex(target);
                useSource(source);
                setMethod(method);
                spatial->Text1->setText(QString::number(int(kDistance)));
                // Cleared after the setters run, so the only message checked is the one from this
                // click.
                services.messages.clear();

                const QString key = layer(target)->Name();
                const std::vector<int> expected = expectedIds(key, method, source, kDistance);
                const QStringList expectedRecords = target == kCatalogue ? catalogueIdsOf(expected) : QStringList();
                // For the catalogue, the count is the number of master records the found
                // references name; for a layer, it is the number of features found.
                const qsizetype count = target == kCatalogue ? expectedRecords.size() : qsizetype(expected.size());
                int shown = 0;
                // A form is expected only when something is found; a pending script left over
                // would mean the expected form never opened.
                if (count > 0) {
                    ++nonEmpty;
                    if (target == kCatalogue)
                        services.modal.expect<frmBrowser>([&](frmBrowser &) { ++shown; });
                    else if (target == kStressors)
                        services.modal.expect<frmViewEffectRecord>([&](frmViewEffectRecord &) { ++shown; });
                    else
                        services.modal.expect<frmViewRecord>([&](frmViewRecord &) { ++shown; });
                }
                spatial->CMDspatial->click();

                EXPECT_EQ(services.modal.pendingScripts(), 0);
                // The form matching the target must open exactly once when something is found, and
                // not at all otherwise.
                EXPECT_EQ(shown, count > 0 ? 1 : 0);
                EXPECT_EQ(messages(), QStringList{QString::number(count) + QStringLiteral(" Record(s)")});
                // The browser lets go of the references it was opened with; the list the
                // catalogue read tells them.
                if (target == kCatalogue && !expected.empty())
                    EXPECT_EQ(tempshapeLines(), uniquesOf(expected));
                else
                    EXPECT_EQ(resultIds(), expected);
                // The global selection target ends up as the target combo's text.
                EXPECT_EQ(SelectionTarget, spatial->Combo2->itemText(target));
                EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
                // For the catalogue, catseltable holds exactly the expected master records, and a
                // non-empty search puts the record counters at the first of them. For a layer
                // target, g_seltable holds the feature ids in record order.
                if (target == kCatalogue) {
                    EXPECT_EQ(column(QStringLiteral("SELECT CiId FROM catseltable")), expectedRecords);
                    if (count > 0) {
                        EXPECT_EQ(RecordTotal, count);
                        EXPECT_EQ(CurrentRecord, 1);
                    }
                } else if (count > 0) {
                    EXPECT_EQ(gSeltable(), expected);
                }
            }
        }
    }
    // The table is only worth its rows when most of them find something.
    EXPECT_GE(nonEmpty, 12);
}

// The theme boxes keep the records of the checked themes (by the first letter of the catalogue id)
// and no other, in catseltable, in the selection the browser reads and in the history level, which
// lists them in the selection's order; with none checked the catalogue is not searched.
TEST_F(SpatialSearch, ThemeFiltersKeepTheRecordsOfTheCheckedThemes)
{
    useSource(Source::Rectangle);
    setMethod(Method::Intersect);
    // The reference set to filter, as sorted catalogue ids, from an intersect search with the
    // rectangle.
    const QStringList all = catalogueIdsOf(expectedIds(QStringLiteral("georef"), Method::Intersect, Source::Rectangle, 0));
    struct Themes
    {
        const char *letters; // of the checked themes: b g d s t
    };
    // Each entry lists the letters of the checked boxes; a record is kept when the first letter of
    // its id is among them, ignoring case.
    const Themes cases[] = {{"bs"}, {"t"}, {"gdst"}, {"bg"}, {"bgdst"}};
    for (const Themes &c : cases) {
        SCOPED_TRACE(c.letters);
        const QString letters = QString::fromLatin1(c.letters);
        QStringList kept;
        for (const QString &id : all)
            if (letters.contains(id.left(1), Qt::CaseInsensitive))
                kept << id;
        spatial->CHKbio->setChecked(letters.contains(u'b'));
        spatial->CHKgeo->setChecked(letters.contains(u'g'));
        spatial->CHKdev->setChecked(letters.contains(u'd'));
        spatial->CHKsoc->setChecked(letters.contains(u's'));
        spatial->CHKtek->setChecked(letters.contains(u't'));
        services.messages.clear();
        // The browser is expected only when some record survives the filter.
        if (!kept.isEmpty())
            services.modal.expect<frmBrowser>([](frmBrowser &) {});
        spatial->CMDspatial->click();
        EXPECT_EQ(messages(), QStringList{QString::number(kept.size()) + QStringLiteral(" Record(s)")});
        EXPECT_EQ(column(QStringLiteral("SELECT CiId FROM catseltable")), kept);
        if (kept.isEmpty())
            continue;
        QStringList shown;
        // The selection's order is read first and compared, unsorted, with the history level; only
        // then is it sorted to compare with kept.
        for (CatalogueSelection->MoveFirst(); !CatalogueSelection->EOF_(); CatalogueSelection->MoveNext())
            shown << CatalogueSelection->Fields(QStringLiteral("CiId")).Value().toString();
        QStringList listed;
        auto level = CatalogueDb->OpenRecordset(QStringLiteral("SELECT ciid FROM zero_prevtable"), engine::dbOpenSnapshot);
        for (; !level->EOF_(); level->MoveNext())
            listed << level->Fields(0).Value().toString();
        EXPECT_EQ(listed, shown);
        shown.sort();
        EXPECT_EQ(shown, kept);
    }
    // The table is only worth its rows when some filters keep part of the records.
    ASSERT_GT(all.size(), 2);

    // None checked: the references stay found, the catalogue is not touched.
    const QStringList before = column(QStringLiteral("SELECT CiId FROM catseltable"));
    // Clears every theme box before the next search.
    spatial->CMDnone_Click();
    services.messages.clear();
    // The statement log is emptied so that the count of zero that follows shows the search sent no
    // statement to the catalogue.
    CatalogueDb->statementLog().clear();
    spatial->CMDspatial->click();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("No catalogue(s) selected")});
    // The reference search still ran, so a result set exists even though the catalogue was not
    // searched.
    EXPECT_TRUE(ResultFeatures);
    EXPECT_EQ(CatalogueDb->statementLog().size(), 0u);
    EXPECT_EQ(column(QStringLiteral("SELECT CiId FROM catseltable")), before);
}

TEST_F(SpatialSearch, PreviousAndNextBringBackEachSearchsRecordsInTheirOrder)
{
    // Reads catseltable in its stored row order, unsorted, which is the order the history steps
    // must bring back.
    const auto inOrder = [] {
        QStringList ids;
        auto rows = CatalogueDb->OpenRecordset(QStringLiteral("SELECT CiId FROM catseltable"), engine::dbOpenSnapshot);
        for (; !rows->EOF_(); rows->MoveNext())
            ids << rows->Fields(QStringLiteral("CiId")).Value().toString();
        return ids;
    };
    struct Search
    {
        Source source;
        Method method;
        QString distance;
        bool bio, geo, dev, soc, tek;
    };
    // Five searches with different sources, methods, distances and themes; each must find a count
    // of records no earlier search found, so a step that lands on the wrong level shows up as a
    // wrong count.
    const Search searches[] = {
        {Source::Rectangle, Method::Intersect, QString(), true, true, true, true, true},
        {Source::Point, Method::Within, QStringLiteral("5000"), true, true, true, true, true},
        {Source::Rectangle, Method::Contains, QString(), true, false, false, true, false},
        {Source::PickedLake, Method::Within, QStringLiteral("1000"), true, true, true, true, true},
        {Source::Rectangle, Method::Intersect, QString(), false, true, false, false, false},
    };
    std::vector<QStringList> shown;
    for (const Search &search : searches) {
        SCOPED_TRACE(shown.size() + 1);
        // Cleared before each search so a pick from an earlier step does not take part in a
        // drawn-shape search.
        PickedFeatures.reset();
        useSource(search.source);
        setMethod(search.method);
        // An empty distance is entered as empty text.
        spatial->Text1->setText(search.distance);
        spatial->CHKbio->setChecked(search.bio);
        spatial->CHKgeo->setChecked(search.geo);
        spatial->CHKdev->setChecked(search.dev);
        spatial->CHKsoc->setChecked(search.soc);
        spatial->CHKtek->setChecked(search.tek);
        services.modal.expect<frmBrowser>([](frmBrowser &) {});
        spatial->CMDspatial->click();
        // The records qry2 gives, with the themes' filter; the order the search shows them in is
        // the one each step back to it must show again.
        QStringList expected;
        auto rows = CatalogueDb->OpenRecordset(QStringLiteral("SELECT CiId FROM qry2"), engine::dbOpenSnapshot);
        const QString themes = QStringLiteral("%1%2%3%4%5")
                                   .arg(search.bio ? "b" : "", search.geo ? "g" : "", search.dev ? "d" : "",
                                        search.soc ? "s" : "", search.tek ? "t" : "");
        for (; !rows->EOF_(); rows->MoveNext()) {
            const QString id = rows->Fields(QStringLiteral("CiId")).Value().toString();
            if (themes.contains(id.left(1), Qt::CaseInsensitive))
                expected << id;
        }
        // A search that finds nothing would leave a history level with nothing to compare.
        ASSERT_GT(expected.size(), 0);
        QStringList found = inOrder();
        // Stored unsorted, as shown, before the sorted copy is compared with qry2.
        shown.push_back(found);
        found.sort();
        expected.sort();
        EXPECT_EQ(found, expected);
        for (size_t before = 0; before + 1 < shown.size(); ++before)
            EXPECT_NE(shown[before].size(), expected.size());
    }

    QAction *prev = spatial->toolbarButton(QStringLiteral("PrevQuery"));
    QAction *next = spatial->toolbarButton(QStringLiteral("NextQuery"));
    // Level 0 is the latest search and level n is n steps back, so with five searches level 1 is
    // shown[3] and level 4 is shown[0]. Each level must restore HistPos, the row order, the
    // selection's current row at its first record, and the record count message.
    const auto expectLevel = [&](int level) {
        const QStringList &ids = shown[shown.size() - 1 - size_t(level)];
        EXPECT_EQ(HistPos, level);
        EXPECT_EQ(inOrder(), ids);
        ASSERT_TRUE(CatalogueSelection);
        EXPECT_EQ(CatalogueSelection->Fields(QStringLiteral("CiId")).Value().toString(), ids.first());
        EXPECT_EQ(messages().last(), QString::number(ids.size()) + QStringLiteral(" Record(s)"));
    };
    // Steps back through every earlier search; at the oldest, Previous must be disabled.
    for (int level = 1; level < int(shown.size()); ++level) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(prev->isEnabled());
        prev->trigger();
        expectLevel(level);
    }
    EXPECT_FALSE(prev->isEnabled());
    // Steps forward from the second newest back to the latest; at the newest, Next must be
    // disabled.
    for (int level = int(shown.size()) - 2; level >= 0; --level) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(next->isEnabled());
        next->trigger();
        expectLevel(level);
    }
    EXPECT_FALSE(next->isEnabled());
}

TEST_F(SpatialSearch, TempshapeHoldsTheFoundReferencesUniqueValuesInResultOrder)
{
    useSource(Source::Rectangle);
    setMethod(Method::Intersect);
    services.modal.expect<frmBrowser>([](frmBrowser &) {});
    spatial->CMDspatial->click();

    // The ids come in georef record order, which is the order the file must list them in; at least
    // two are needed so the order is actually tested.
    const std::vector<int> found = expectedIds(QStringLiteral("georef"), Method::Intersect, Source::Rectangle, 0);
    ASSERT_GT(found.size(), 1u);
    const std::vector<double> uniques = readNumbers(QStringLiteral("georef"), "unique");
    // The file uses CRLF line ends and starts with the header unique, so for two references it
    // reads "unique\r\n" followed by each value and "\r\n".
    QByteArray expected = "unique\r\n";
    for (int id : found)
        expected += QByteArray::number(qint64(uniques[size_t(id - 1)])) + "\r\n";
    QFile file(tempShapeListPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
    // The attached table reads that file.
    QStringList listed;
    for (int id : found)
        listed << QString::number(qint64(uniques[size_t(id - 1)]));
    listed.sort();
    // The attached table reads the same values back, and both sides are sorted before they are
    // compared.
    EXPECT_EQ(column(QStringLiteral("SELECT [unique] FROM tempshape"), QStringLiteral("unique")), listed);
    // The list is the session's own, in its temporary folder, never in the basin folder shared
    // with other programs; only the finished file is ever left behind.
    EXPECT_EQ(QDir(tempShapeFolder()).entryList({QStringLiteral("tempshape*")}, QDir::Files), QStringList{kTempShapeFile});
    // The current folder is the basin folder, and the search must leave no list file there.
    EXPECT_TRUE(QDir::current().entryList({QStringLiteral("tempshape*")}, QDir::Files).isEmpty());
}

TEST_F(SpatialSearch, AreaFilterKeepsReferencesSmallerThanTheEnlargedExtent)
{
    // For a 10000 by 8000 rectangle and 5 percent, each side grows by 5 percent to 10500 by 8400,
    // which is 88200000; divided by 1000 this gives the limit 88200.
    EXPECT_EQ(areaFilterExpression(map::Rectangle(0, 8000, 10000, 0), 5), QStringLiteral("AREA < 88200"));
    // A zero percent, no extent, or empty digits, which count as 0, all give no filter expression.
    EXPECT_EQ(areaFilterExpression(map::Rectangle(0, 8000, 10000, 0), 0), QString());
    EXPECT_EQ(areaFilterExpression(std::nullopt, 5), QString());
    EXPECT_EQ(digitsValue(QString()), 0);

    useSource(Source::Rectangle);
    setMethod(Method::Intersect);
    const std::vector<int> unfiltered = expectedIds(QStringLiteral("georef"), Method::Intersect, Source::Rectangle, 0);
    // The enlarged box compared in map units / 1000, as the reference layer stores its AREA.
    const double limit = rectangle.Width() * 1.5 * rectangle.Height() * 1.5 / 1000;
    const std::vector<int> filtered =
        expectedIds(QStringLiteral("georef"), Method::Intersect, Source::Rectangle, 0, limit);
    // The filter must keep some references and drop others, or the cases could not tell filtered
    // from unfiltered.
    ASSERT_GT(filtered.size(), 0u);
    ASSERT_LT(filtered.size(), unfiltered.size());

    struct Case
    {
        bool checked;
        QString percent;
        std::vector<int> expected;
    } cases[] = {{false, QStringLiteral("50"), unfiltered},
                 {true, QStringLiteral("50"), filtered},
                 {true, QStringLiteral("0"), unfiltered},
                 {true, QString(), unfiltered}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent.toStdString() + (c.checked ? " on" : " off"));
        spatial->CHKfilter->setChecked(c.checked);
        spatial->TXTFilter->setText(c.percent);
        services.modal.expect<frmBrowser>([](frmBrowser &) {});
        spatial->CMDspatial->click();
        // The list must hold exactly the expected uniques in record order.
        EXPECT_EQ(tempshapeLines(), uniquesOf(c.expected));
    }

    // A point has no area: with the filter on nothing is small enough.
    spatial->CHKfilter->setChecked(true);
    spatial->TXTFilter->setText(QStringLiteral("5"));
    useSource(Source::Point);
    services.messages.clear();
    // No browser is expected, since a search that keeps no record opens none.
    spatial->CMDspatial->click();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("0 Record(s)")});

    // A layer target never filters by area: the filter is disabled with it.
    spatial->setCombo2ListIndex(kStressors);
    EXPECT_FALSE(spatial->CHKfilter->isEnabled());
}

/// A search whose history step fails leaves the selection, the history and the attached list as they
/// were: a selection read from the session's catseltable opened again at the same place (never read
/// whole meanwhile); one held whole (a catseltable stored in the file, as a file written before
/// could keep it) as the same object.
void failedSearchLeavesEverythingAsItWas(SpatialSearch &t, bool tempSelectionTable)
{
    // Every step uses the fixture's members through t, since this is a free function shared by two
    // tests.
    auto &spatial = t.spatial;
    auto &services = t.services;
    // For the stored case, the temp catseltable is replaced by a table made from the same CREATE
    // text outside the temp schema. The statement is reset before the drop so no step is left
    // pending while the schema changes.
    if (!tempSelectionTable) {
        engine::SqliteConnection &c = engine::DatabaseTestAccess::connection(*CatalogueDb);
        engine::SqliteStatement stored =
            c.prepare(QStringLiteral("SELECT sql FROM sqlite_temp_master WHERE name = 'catseltable'"));
        ASSERT_TRUE(stored.step());
        const QString create = stored.columnValue(0).toString();
        stored.reset();
        c.exec(QStringLiteral("DROP TABLE temp.catseltable"));
        c.exec(create);
    }
    t.useSource(Source::Rectangle);
    t.setMethod(Method::Intersect);
    services.modal.expect<frmBrowser>([](frmBrowser &) {});
    spatial->CMDspatial->click();
    const QStringList selected = t.column(QStringLiteral("SELECT CiId FROM catseltable"));
    ASSERT_GT(selected.size(), 0);
    ASSERT_TRUE(CatalogueSelection);
    // The setup must have produced the kind of selection the case is about.
    ASSERT_EQ(CatalogueSelection->readsRowsFromTable(), tempSelectionTable);
    // Moving off the first row makes the check after the failure meaningful: the same position and
    // rows-reached count must come back.
    CatalogueSelection->Move(2);
    const int position = CatalogueSelection->AbsolutePosition();
    const int reached = CatalogueSelection->RecordCount();
    // Only a selection held whole must survive as the very same object; a table-read one is only
    // required to reopen at the same place.
    const auto held = tempSelectionTable ? nullptr : CatalogueSelection;
    // The list file's exact bytes before the failing search, compared byte for byte afterwards.
    const QByteArray listed = [] {
        QFile f(tempShapeListPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    // The second search's history step cannot write level 1.
    CatalogueDb->Execute(QStringLiteral("DROP TABLE one_prevtable"));
    // The source combo still names the drawn tool, so this point is the second search's shape.
    PickedShape = map::Shape(t.point);
    services.messages.clear();
    spatial->CMDspatial->click();

    // A single message that is not a record count: the failure is reported once, and the search
    // does not report a result.
    ASSERT_EQ(t.messages().size(), 1);
    EXPECT_FALSE(t.messages()[0].endsWith(QStringLiteral("Record(s)")));
    EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
    // The failure must not end the program.
    EXPECT_EQ(services.end.calls(), 0);
    EXPECT_EQ(t.column(QStringLiteral("SELECT CiId FROM catseltable")), selected);
    EXPECT_EQ(t.column(QStringLiteral("SELECT CiId FROM zero_prevtable")), selected);
    ASSERT_TRUE(CatalogueSelection);
    if (held) {
        EXPECT_EQ(CatalogueSelection, held);
    }
    EXPECT_EQ(CatalogueSelection->readsRowsFromTable(), tempSelectionTable);
    EXPECT_EQ(CatalogueSelection->AbsolutePosition(), position);
    EXPECT_EQ(CatalogueSelection->RecordCount(), reached);
    QStringList rows;
    for (CatalogueSelection->MoveFirst(); !CatalogueSelection->EOF_(); CatalogueSelection->MoveNext())
        rows << CatalogueSelection->value(QStringLiteral("CiId")).toString();
    rows.sort();
    EXPECT_EQ(rows, selected);
    // No history level is added and no step back is enabled after the failed step.
    EXPECT_EQ(HistCount, 0);
    EXPECT_EQ(HistPos, 0);
    EXPECT_FALSE(spatial->toolbarButton(QStringLiteral("PrevQuery"))->isEnabled());
    // The attached list still reads as the selection was made.
    CatalogueDb->Execute(QStringLiteral("CREATE TABLE one_prevtable ([x] LONG)"));
    QFile list(tempShapeListPath());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), listed);
    EXPECT_EQ(t.column(QStringLiteral("SELECT CiId FROM qry2")), selected);
}

TEST_F(SpatialSearch, AFailedStatementLeavesTheSelectionAndHistoryAsTheyWere)
{
    failedSearchLeavesEverythingAsItWas(*this, false);
}

TEST_F(SpatialSearch, AFailedStatementLeavesASelectionReadFromATempTableAsItWas)
{
    failedSearchLeavesEverythingAsItWas(*this, true);
}

TEST_F(SpatialSearch, WithoutAShapeOrWithAnEmptyPickNothingIsSearched)
{
    // A fresh fixture has no picked shape and no picked features, so the search refuses to run.
    spatial->CMDspatial->click();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("No search shape defined - Use a search tool")});

    // A pick that found nothing has no shape and no extent.
    spatial->setCombo1ListIndex(kSourceLakes);
    // Feature ids start at 1, so this pick finds no feature and its bounds give no extent.
    PickedFeatures = layer(kLakes)->SearchExpression(QStringLiteral("featureid = -1"));
    spatial->SearchExtent = spatial->GetRecordsetBounds(PickedFeatures);
    services.messages.clear();
    // Emptied so that a count of zero shows the refused search sent no statement.
    CatalogueDb->statementLog().clear();
    spatial->CMDspatial->click();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("No search shape defined - Use a search tool")});
    EXPECT_EQ(CatalogueDb->statementLog().size(), 0u);
    // The pointer either was never changed or is back to the default.
    EXPECT_TRUE(services.screen.changes().empty() || services.screen.MousePointer() == ui::Pointer::Default);
}

TEST_F(SpatialSearch, PickedFeaturesComeBeforeADrawnShapeAndAnEmptyDistanceIsZero)
{
    spatial->setCombo2ListIndex(kLakes);
    // The lake is picked and then a point is drawn as well; the expected ids come from the lake
    // alone, with distance 0, so empty distance text must count as zero.
    useSource(Source::PickedLake);
    PickedShape = map::Shape(point);
    setMethod(Method::Within);
    spatial->Text1->setText(QString());
    const std::vector<int> expected = expectedIds(QStringLiteral("lakes"), Method::Within, Source::PickedLake, 0);
    services.modal.expect<frmViewRecord>([](frmViewRecord &) {});
    spatial->CMDspatial->click();
    EXPECT_EQ(resultIds(), expected);
    EXPECT_EQ(gSeltable(), expected);
}

} // namespace

TEST_F(SpatialSearch, FeaturesWithoutAUsableStoredIdAreFoundButNotSelectedById)
{
    // towns.dbf as a user might have copied it: one feature's featureid blank, two features
    // sharing one. Those three have no id; the search still finds them and the rest keep theirs.
    rectangle = layer(kTowns)->dataSet()->Extent();
    rectangle.scale(1.1);
    const std::vector<int> hit = expectedIds(QStringLiteral("towns"), Method::Intersect, Source::Rectangle, 0);
    ASSERT_GE(hit.size(), 4u);
    DBFHandle dbf = DBFOpen("towns.dbf", "r+b");
    ASSERT_TRUE(dbf);
    const int field = DBFGetFieldIndex(dbf, "featureid");
    // The first hit's featureid becomes null, and the second hit takes the third hit's id, so the
    // second and third share one id. The ids written assume the stored featureid equals record
    // number plus one.
    DBFWriteNULLAttribute(dbf, hit[0] - 1, field);
    DBFWriteIntegerAttribute(dbf, hit[1] - 1, field, hit[2]);
    DBFClose(dbf);
    // The layer is opened again from the edited files, so the search reads the changed dbf.
    layer(kTowns)->setDataSet(map::DataSet::open(QDir::current().filePath(QStringLiteral("towns.shp"))));

    spatial->setCombo2ListIndex(kTowns);
    useSource(Source::Rectangle);
    setMethod(Method::Intersect);
    QStringList listed;
    // Copies the viewer's list entries while the form is open, before it closes.
    services.modal.expect<frmViewRecord>([&](frmViewRecord &v) {
        for (int i = 0; i < v.lstListBox->count(); ++i)
            listed << v.lstListBox->item(i)->text();
    });
    spatial->CMDspatial->click();

    // The three hits without a usable id are found but left out of g_seltable, which keeps the
    // other hits' ids in record order.
    const std::vector<int> kept(hit.begin() + 3, hit.end());
    EXPECT_EQ(gSeltable(), kept);
    // The viewer's list shows one blank entry for each of the three id-less features, first,
    // followed by the kept ids.
    QStringList expectedList{QString(), QString(), QString()};
    for (int id : kept)
        expectedList << QString::number(id);
    EXPECT_EQ(listed, expectedList);
    // The first entry names no id, so the viewer says it finds no record for it.
    EXPECT_EQ(messages(), (QStringList{QString::number(hit.size()) + QStringLiteral(" Record(s)"),
                                       QStringLiteral("No Record Found for Feature ID: ")}));
}

// The temporary folder full while a place search writes the session's working tables (its store
// spills to the folder at once): the search says so once, naming the folder, leaves the selection
// it had, and the next search, with room again, finds as before.
TEST(SpatialSearchTemporaryFolder, AFullTemporaryFolderIsToldOnceForOneSearch)
{
    // A test without the fixture, so it can point TMPDIR at its own folder before the window
    // starts.
    test::ScopedTestDir dir;
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const test::ScopedEnv tmpdir("TMPDIR", QFile::encodeName(folder));
    ui::RecordingServices services;
    frmSpatial *spatial = test::startMainWindowHere();
    spatial->Map1->setFlashInterval(0);
    // The destructor runs when the test ends, even after an ASSERT returns early, clearing the
    // write failure and the viewer state.
    const struct Restore
    {
        ~Restore()
        {
            engine::failWritesForTesting(QString());
            test::resetViewerState();
        }
    } restore;
    const map::Rectangle full = spatial->Map1->Layers().Item(26)->dataSet()->Extent();
    spatial->setCombo2ListIndex(0);
    spatial->setCombo1ListIndex(0);
    // Searches the whole extent by intersection with the area filter off. Writes in the folder
    // fail only for the length of the click when folderFull is set, and the browser is expected
    // only when they succeed. Returns the messages the click produced.
    const auto search = [&](bool folderFull) {
        services.messages.clear();
        PickedShape = map::Shape(full);
        spatial->SearchExtent = full;
        spatial->setList1ListIndex(1);
        spatial->CHKfilter->setChecked(false);
        if (!folderFull)
            services.modal.expect<frmBrowser>([](frmBrowser &) {});
        engine::failWritesForTesting(folderFull ? folder : QString());
        spatial->CMDspatial->click();
        engine::failWritesForTesting(QString());
        return services.messages.texts();
    };
    const QStringList found = search(false);
    ASSERT_EQ(found.size(), 1);
    const auto countSelected = [] {
        auto rows = CatalogueDb->OpenRecordset(QStringLiteral("SELECT count(*) FROM catseltable"), engine::dbOpenSnapshot);
        return rows->Fields(0).Value().toInt();
    };
    const int selected = countSelected();
    ASSERT_GT(selected, 0);

    // Tiny, so the store writes its pages to the folder at once.
    engine::DatabaseTestAccess::connection(*CatalogueDb).exec(QStringLiteral("PRAGMA temp.cache_size = 2"));
    EXPECT_EQ(search(true),
              QStringList{QStringLiteral("A temporary file in \"%1\" cannot be written: the disk is full.").arg(folder)});
    EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
    // The previous search's rows were freed before the search; while nothing at all can be written
    // they cannot be put back, but its history level still lists every record for the next step.
    const int kept = countSelected();
    // The selection may hold the earlier rows or none at all, as the earlier comment explains, but
    // never a partial set.
    EXPECT_TRUE(kept == selected || kept == 0) << kept;
    auto level = CatalogueDb->OpenRecordset(QStringLiteral("SELECT count(*) FROM ") + historyTableName(0),
                                            engine::dbOpenSnapshot);
    EXPECT_EQ(level->Fields(0).Value().toInt(), selected);
    // With writes working again the same search gives the same message and the same selection
    // size.
    EXPECT_EQ(search(false), found);
    EXPECT_EQ(countSelected(), selected);
}

// Whatever the temporary folder's name holds, the session's reference list reaches the attached
// table whole: each place search finds what the same search finds in a plain temporary folder. A
// list planted where the name cut at its ";" would lead is never read. A TMPDIR that names no
// folder puts the session's folder in the system's own, never in the basin folder.
TEST_F(SpatialSearch, TheTemporaryFoldersNameCannotChangeAnAnswer)
{
    // Each case's answer is compared with a search made under a plain folder in tmp; every TMPDIR
    // folder is made under tmp in the test folder.
    const QString base = QDir::current().absoluteFilePath(QStringLiteral("tmp"));
    const QString basin = QDir::currentPath();
    // Expects the browser for every search and returns the sorted catalogue ids that a place
    // search with the fixture rectangle finds.
    const auto search = [&] {
        services.messages.clear();
        services.modal.expect<frmBrowser>([](frmBrowser &) {});
        QStringList ids = test::catalogueIdsFoundByPlace(*spatial, map::Shape(rectangle), rectangle);
        ids.sort();
        return ids;
    };
    const QString plain = base + QStringLiteral("/plain");
    ASSERT_TRUE(QDir().mkpath(plain));
    QStringList expected;
    QList<QByteArray> list;
    {
        const test::ScopedEnv tmpdir("TMPDIR", QFile::encodeName(plain));
        // The session's list folder is removed before and after, so the next search creates it
        // afresh under the TMPDIR in force.
        removeTempShapeFolder();
        expected = search();
        list = tempshapeLines();
        removeTempShapeFolder();
    }
    // At least two records and two list values are needed so that a search reading a one-value
    // list would give a different answer.
    ASSERT_GT(expected.size(), 1);
    ASSERT_GT(list.size(), 2);

    enum class Kind { Folder, Missing, File };
    struct Case
    {
        const char *tmpdir;
        Kind kind;
        const char *cutAt; // where the name cut at its first ";" leads
    };
    // Covers a name holding a ;, quotes, blanks around the name, a missing folder and a name that
    // is a file. Only the first one has a cut-at folder, where a planted one-value list is
    // written.
    const Case cases[] = {
        {"lists;b", Kind::Folder, "lists"},
        {"it's \"quoted\"", Kind::Folder, nullptr},
        {" blanks around ", Kind::Folder, nullptr},
        {"missing", Kind::Missing, nullptr},
        {"a file", Kind::File, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tmpdir);
        const QString named = base + QLatin1Char('/') + QString::fromUtf8(c.tmpdir);
        if (c.kind == Kind::Folder) {
            ASSERT_TRUE(QDir().mkpath(named));
        }
        if (c.kind == Kind::File) {
            QFile file(named);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        if (c.cutAt) {
            // One reference of the list: a search reading it would find its records alone.
            const QString cut = base + QLatin1Char('/') + QString::fromUtf8(c.cutAt);
            ASSERT_TRUE(QDir().mkpath(cut));
            QFile planted(cut + QStringLiteral("/tempshape.txt"));
            ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
            // Plants the header and the first unique value in CRLF form; if the search read this
            // list, it would find only that reference's records.
            planted.write("unique\r\n" + list[1] + "\r\n");
        }
        // Set for this case only; the previous value comes back at the end of the iteration.
        const test::ScopedEnv tmpdir("TMPDIR", QFile::encodeName(named));
        EXPECT_EQ(search(), expected);
        EXPECT_EQ(messages(), QStringList{QString::number(expected.size()) + QStringLiteral(" Record(s)")});
        const QString folder = tempShapeFolder();
        // A folder that exists holds the session's folder; a missing name or a file puts it in the
        // canonical /tmp.
        const QString parent = c.kind == Kind::Folder ? named : QDir(QStringLiteral("/tmp")).canonicalPath();
        EXPECT_EQ(QFileInfo(folder).absolutePath(), parent);
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/tempshape.txt")));
        // The basin folder must stay free of session folders and list files in every case.
        EXPECT_TRUE(QDir(basin).entryList({QStringLiteral("korvis-*"), QStringLiteral("tempshape*")}).isEmpty());
        removeTempShapeFolder();
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

// The list of the search before is put back whole or not at all when a search fails: a write
// cut short (here by the file-size limit) never leaves a cut list that the attached table would
// read in silence; the message says the list could not be put back.
TEST_F(SpatialSearch, TheListOfTheSearchBeforeIsPutBackWholeOrNotAtAll)
{
    useSource(Source::Rectangle);
    setMethod(Method::Intersect);
    services.modal.expect<frmBrowser>([](frmBrowser &) {});
    spatial->CMDspatial->click();
    const QString listPath = tempShapeListPath();
    // The size of the list written by the first search, which the failing search must try to put
    // back.
    const qint64 before = QFileInfo(listPath).size();

    // The next search's list is smaller, and its history step fails.
    useSource(Source::Point);
    setMethod(Method::Within);
    spatial->Text1->setText(QStringLiteral("3000"));
    const std::vector<int> next = expectedIds(QStringLiteral("georef"), Method::Within, Source::Point, 3000);
    // The smaller list's size is its lines joined by CRLF plus the final CRLF; for a header and
    // two five-digit values this is 6+2+5+2+5+2 = 22.
    const qint64 nextSize = qint64(uniquesOf(next).join("\r\n").size()) + 2;
    ASSERT_GT(next.size(), 0u);
    // The 16-byte margin guarantees a limit halfway between the two sizes that the new list fits
    // under and the old one does not.
    ASSERT_LT(nextSize + 16, before);
    CatalogueDb->Execute(QStringLiteral("DROP TABLE one_prevtable"));

    // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of ending
    // the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit original {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    struct rlimit limit = original;
    // Halfway between the sizes: with 100 and 300 bytes the limit is 200, so the new list is
    // written but putting back the old 300-byte list is cut short.
    limit.rlim_cur = rlim_t((nextSize + before) / 2);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    services.messages.clear();
    spatial->CMDspatial->click();
    // The limit and the handler are restored right after the click, before any ASSERT could return
    // early.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &original), 0);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("The list of the previous search could not be put back. The file ")
                                       + QDir::toNativeSeparators(listPath) + QStringLiteral(" could not be written: ")))
        << messages()[0].toStdString();
    // The cut-short list is removed rather than left part-written, and the session folder holds no
    // leftover file.
    EXPECT_FALSE(QFileInfo::exists(listPath));
    EXPECT_TRUE(QDir(tempShapeFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
}

/*
 * Writes a complete sample basin into a folder: shape data sets, the workgroup, catalogue, update
 * and flowcharts databases, and optionally pictures. writeSampleBasin first generates the basin
 * and its catalogue from the seed and scale. It then checks the basin against the programs' layer
 * table and applies the edits of at most one named variant. Before writing each shape data set and
 * database, it deletes any earlier copy, so reruns into one folder replace them. The variant table
 * serves both the name check and the usage text, and copySampleBasin copies a written folder
 * elsewhere.
 */
#include "sampledata/samplebasin.h"

#include "sampledata/basin.h"
#include "sampledata/catalogue.h"
#include "sampledata/shapefilewriter.h"

#include "sampledata/databasewriter.h"
#include "shared/layertable.h"
#include "shared/artwork.h"
#include "shared/cataloguenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace korvis::sampledata {

namespace {

const QString &kWorkgroup = shared::kWorkgroupFile;
const QString &kCatalogue = shared::kCatalogueFile;
const QString &kCompacted = shared::kCompactedFile;
const QString &kUpdate = shared::kUpdateFile;
const QString &kFlowcharts = shared::kFlowchartsFile;

// One selectable variant: the name given after --variant and the line the usage prints for it.
struct VariantInfo
{
    const char *name;
    const char *description;
};

const VariantInfo kVariants[] = {
    {"compaction-leftover", "\"zoa-kel database - secure2.mdb\" is left over from an earlier compaction"},
    {"duplicate-ciid", "two master rows share one catalogue id (and master has no CitIndex)"},
    {"duplicate-studydetail", "two StudyDetail rows share one CitId (and StudyDetail has no sdidx)"},
    {"documenttypetable", "the document types already carry the name DocumentTypeTable"},
    {"missing-layer", "the shape data set firet is missing (missing-layer=KEY names another)"},
    {"no-map-data", "no shape data set at all; the databases are there"},
    {"empty", "an empty folder"},
    {"wrong-password", "the account in zoa-wkg.mdw has another password than tinsel"},
    {"no-flowcharts", "\"flowcharts.mdb\" is missing"},
    {"no-indexes", "the catalogue has none of CitIndex, uniqueidx, sdidx and citididx"},
    {"empty-georef", "georef and upd_georef hold no shape"},
    {"unique-32767", "the last georef shape has unique 32767"},
    {"null-ciid", "one more master row without a catalogue id, holding only a title"},
    {"ciid-zero", "one more master row whose catalogue id is '0'"},
};

// Returns the text before the first '=', so "missing-layer=lakes" gives "missing-layer"; text
// without '=' comes back whole.
QString variantName(const QString &variant)
{
    return variant.section(QLatin1Char('='), 0, 0);
}

// Throws when the file exists but cannot be removed. QFile::copy refuses to overwrite an existing
// file, so targets are cleared before copying.
void removeIfPresent(const QString &path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw std::runtime_error(QStringLiteral("cannot replace %1").arg(path).toStdString());
}

void removeLayerFiles(const QString &dir, const QString &key)
{
    // All five files are removed even for a layer that will be skipped, so a missing-layer or
    // no-map-data run leaves no earlier set of that layer behind.
    for (const char *ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
        removeIfPresent(dir + QLatin1Char('/') + key + QString::fromLatin1(ext));
}

/// Checks that the basin holds every layer of the programs' layer table with its kind of shape.
void checkAgainstLayerTable(const Basin &basin)
{
    for (const shared::LayerRow &row : shared::updateLayerTable()) {
        const Layer *layer = basin.layer(row.key);
        // Any shared kind other than Point or Line is taken as Polygon.
        const ShapeKind expected = row.shapeKind == shared::ShapeKind::Point ? ShapeKind::Point
                                   : row.shapeKind == shared::ShapeKind::Line ? ShapeKind::Line
                                                                               : ShapeKind::Polygon;
        // A layer absent from the basin, or of another kind, stops the run with a logic_error
        // before anything is written.
        if (!layer || layer->kind != expected)
            throw std::logic_error(QStringLiteral("the sample basin does not fit the layer %1").arg(row.key).toStdString());
    }
}

} // namespace

QStringList sampleVariants()
{
    QStringList out;
    for (const VariantInfo &v : kVariants)
        out << QString::fromLatin1(v.name) + QStringLiteral(": ") + QString::fromLatin1(v.description);
    return out;
}

SampleSummary writeSampleBasin(const QString &dir, const SampleOptions &options)
{
    const QString variant = variantName(options.variant);
    // An empty variant means the plain set. Otherwise the name must match a table entry, and the
    // error quotes the whole option, as in "unknown variant foo=1".
    bool known = variant.isEmpty();
    for (const VariantInfo &v : kVariants)
        known = known || variant == QString::fromLatin1(v.name);
    if (!known)
        throw std::invalid_argument(QStringLiteral("unknown variant %1").arg(options.variant).toStdString());
    if (!QDir().mkpath(dir))
        throw std::runtime_error(QStringLiteral("cannot create the folder %1").arg(dir).toStdString());

    SampleSummary summary;
    // The empty variant leaves only the created folder and an all-zero summary; files already in
    // the folder are not removed.
    if (variant == QStringLiteral("empty"))
        return summary;

    const BasinSize size{options.seed, options.scale};
    Basin basin = generateBasin(size);
    checkAgainstLayerTable(basin);
    CatalogueData data = generateCatalogue(basin, size);

    // --- The variants' changes ---------------------------------------------------------------
    TableSpec &master = *data.catalogue.table(QStringLiteral("master"));
    auto dropIndex = [&](const QString &name) {
        auto &ix = data.catalogue.indexes;
        ix.erase(std::remove_if(ix.begin(), ix.end(), [&](const IndexSpec &s) { return s.name == name; }), ix.end());
    };
    // The row has 26 null columns, with the title in column 3 and the id in column 4. A null
    // QVariant gives the null-ciid case and "0" the ciid-zero one.
    auto titleOnlyRow = [&](const QVariant &ciid) {
        QVariantList row(26);
        row[3] = QStringLiteral("Untitled field notes found in the Tarrow Falls office");
        row[4] = ciid;
        master.rows.push_back(row);
    };
    if (variant == QStringLiteral("duplicate-ciid")) {
        // Copies the fifth master row, so the generated catalogue needs at least five rows; only
        // the title differs from the original.
        QVariantList twin = master.rows.at(4);
        twin[3] = QStringLiteral("A second record filed under the same catalogue id");
        master.rows.push_back(twin);
        dropIndex(QStringLiteral("CitIndex"));
    } else if (variant == QStringLiteral("duplicate-studydetail")) {
        TableSpec &detail = *data.catalogue.table(QStringLiteral("StudyDetail"));
        // The new note reuses column 0 of the first row. With no rows nothing is added, but sdidx
        // is dropped all the same.
        if (!detail.rows.empty())
            detail.rows.push_back({detail.rows.front().at(0), QStringLiteral("A second note for the same study.")});
        dropIndex(QStringLiteral("sdidx"));
    } else if (variant == QStringLiteral("documenttypetable")) {
        data.catalogue.table(kOldDocumentTypeTable)->name = kDocumentTypeTable;
    } else if (variant == QStringLiteral("no-indexes")) {
        data.catalogue.indexes.clear();
    } else if (variant == QStringLiteral("null-ciid")) {
        titleOnlyRow(QVariant());
    } else if (variant == QStringLiteral("ciid-zero")) {
        titleOnlyRow(QStringLiteral("0"));
    }
    for (Layer &layer : basin.layers) {
        if (variant == QStringLiteral("empty-georef") && (layer.key == QStringLiteral("georef") || layer.key == QStringLiteral("upd_georef")))
            layer.features.clear();
        if (variant == QStringLiteral("unique-32767") && layer.key == QStringLiteral("georef") && !layer.features.empty())
            layer.features.back().values[0] = 32767LL;
    }

    // --- Shape data sets ---------------------------------------------------------------------
    QString missing;
    // Text after the first '=' names the layer to skip, so "missing-layer=lakes" skips lakes. A
    // key that no layer has skips nothing.
    if (variant == QStringLiteral("missing-layer"))
        missing = options.variant.contains(QLatin1Char('=')) ? options.variant.section(QLatin1Char('='), 1) : QStringLiteral("firet");
    for (const Layer &layer : basin.layers) {
        removeLayerFiles(dir, layer.key);
        if (variant == QStringLiteral("no-map-data") || layer.key == missing)
            continue;
        writeShapefile(dir, layer);
        // The counts cover only layers that were written, so no-map-data reports zeros and lakes
        // stays 0 when lakes is skipped.
        ++summary.layers;
        summary.features += (long long)layer.features.size();
        summary.vertices += (long long)layer.vertexCount();
        if (layer.key == QStringLiteral("lakes"))
            summary.lakes = (long long)layer.features.size();
    }
    // Counted after the variant edits, so null-ciid, ciid-zero and duplicate-ciid report one
    // record more.
    summary.records = (long long)master.rows.size();
    summary.references = (long long)data.catalogue.table(QStringLiteral("reference"))->rows.size();
    summary.citations = (long long)data.flowcharts.table(QStringLiteral("flowtext"))->rows.size();

    // --- Databases ---------------------------------------------------------------------------
    for (const QString &name : {kWorkgroup, kCatalogue, kCompacted, kUpdate, kFlowcharts})
        removeIfPresent(dir + QLatin1Char('/') + name);
    // For the wrong-password variant, a '2' is appended to the account password.
    const QString password = variant == QStringLiteral("wrong-password") ? QString(shared::kAccountPassword + QLatin1Char('2'))
                                                                           : shared::kAccountPassword;
    writeWorkgroup(dir + QLatin1Char('/') + kWorkgroup, shared::kAccountUser, password);
    writeDatabase(dir + QLatin1Char('/') + kCatalogue, data.catalogue);
    writeDatabase(dir + QLatin1Char('/') + kUpdate, data.update);
    if (variant != QStringLiteral("no-flowcharts"))
        writeDatabase(dir + QLatin1Char('/') + kFlowcharts, data.flowcharts);
    // The compacted file was removed with the other databases above, so this copy can be written.
    // It runs after the catalogue is written, so it copies the finished file.
    if (variant == QStringLiteral("compaction-leftover") && !QFile::copy(dir + QLatin1Char('/') + kCatalogue, dir + QLatin1Char('/') + kCompacted))
        throw std::runtime_error("cannot write the leftover compaction target");

    // --- Pictures ----------------------------------------------------------------------------
    if (options.pictures)
        shared::writeArtwork(dir);
    return summary;
}

// Copies the files first, then each subfolder by recursion. A file already in the target is
// replaced; files the source lacks are left alone.
void copySampleBasin(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        throw std::runtime_error(QStringLiteral("cannot create the folder %1").arg(to).toStdString());
    const QDir source(from);
    for (const QFileInfo &info : source.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + info.fileName();
        removeIfPresent(target);
        if (!QFile::copy(info.filePath(), target))
            throw std::runtime_error(QStringLiteral("cannot copy %1").arg(info.filePath()).toStdString());
    }
    for (const QFileInfo &info : source.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        copySampleBasin(info.filePath(), to + QLatin1Char('/') + info.fileName());
}

} // namespace korvis::sampledata

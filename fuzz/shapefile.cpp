// A shape data set triple from the input: the lengths of the .shp and the .shx (4 bytes each,
// little-endian), then the .shp, the .shx and the .dbf. It opens or is refused with a message;
// opened, it holds no more features and values than its files can, and every feature, value and
// search can be read.

#include "fuzz/fuzzcommon.h"

#include "platform/map/dataset.h"
#include "platform/map/maperror.h"

#include <QDir>

#include <algorithm>

using namespace korvis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    if (size < 8)
        return 0;
    const auto length = [&](size_t at) {
        return size_t(data[at]) | size_t(data[at + 1]) << 8 | size_t(data[at + 2]) << 16 | size_t(data[at + 3]) << 24;
    };
    const QByteArray rest(reinterpret_cast<const char *>(data + 8), qsizetype(size - 8));
    const qsizetype shpLength = qsizetype(std::min(length(0), size - 8));
    const qsizetype shxLength = qsizetype(std::min(length(4), size - 8 - size_t(shpLength)));
    const std::vector<QByteArray> parts{rest.first(shpLength), rest.sliced(shpLength, shxLength),
                                        rest.sliced(shpLength + shxLength)};
    const QDir dir(fuzz::scratchDir());
    fuzz::writeFile(dir.filePath(QStringLiteral("input.shp")), parts[0]);
    fuzz::writeFile(dir.filePath(QStringLiteral("input.shx")), parts[1]);
    fuzz::writeFile(dir.filePath(QStringLiteral("input.dbf")), parts[2]);
    std::shared_ptr<map::DataSet> set;
    try {
        set = map::DataSet::open(dir.filePath(QStringLiteral("input.shp")));
    } catch (const map::MapError &error) {
        if (error.message().isEmpty())
            fuzz::fail("a data set was refused without a message", QString());
        return 0;
    }
    // A feature takes at least 12 bytes of the .shp and a value at least one byte of the .dbf.
    if (qint64(set->featureCount()) * 12 > parts[0].size()
        || qint64(set->featureCount()) * set->fields().size() > parts[2].size()) {
        fuzz::fail("a data set holds more than its files", QString::number(set->featureCount()));
    }
    for (int i = 0; i < set->featureCount(); ++i) {
        if (set->isDeleted(i))
            continue;
        (void)set->shape(i);
        for (int f = 0; f < set->fields().size(); ++f) {
            (void)set->value(i, f);
            (void)set->valueText(i, f);
        }
    }
    set->buildIndex();
    const map::Rectangle extent = set->Extent();
    try {
        for (int method : {6, 9, 11})
            (void)set->searchShape(extent, method);
        (void)set->searchByDistance({map::Shape(extent)}, 1.0);
    } catch (const map::MapError &) {
    }
    return 0;
}

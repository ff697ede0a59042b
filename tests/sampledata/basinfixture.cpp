#include "basinfixture.h"

#include "sampledata/samplebasin.h"

#ifdef KORVIS_SAMPLEDATA_HAS_LAYERTABLE
#include "shared/layertable.h"
#endif

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace korvis::test {

const QString &baseBasinFolder()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static QString path;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        path = dir->path() + QStringLiteral("/basin");
        sampledata::writeSampleBasin(path, {});
    }
    return path;
}

void copyBaseBasin(const QString &target)
{
    sampledata::copySampleBasin(baseBasinFolder(), target);
}

QStringList basinLayerKeys()
{
#ifdef KORVIS_SAMPLEDATA_HAS_LAYERTABLE
    QStringList keys;
    for (const shared::LayerRow &row : shared::updateLayerTable())
        keys << row.key;
    keys << QStringLiteral("rivers");
    return keys;
#else
    return {QStringLiteral("upd_georef"), QStringLiteral("georef"), QStringLiteral("stations"), QStringLiteral("studys"),
            QStringLiteral("stressors"), QStringLiteral("towns"), QStringLiteral("m_roads"), QStringLiteral("powerln"),
            QStringLiteral("rail"), QStringLiteral("forestmills"), QStringLiteral("actmines"), QStringLiteral("potmines"),
            QStringLiteral("pastmine"), QStringLiteral("mills"), QStringLiteral("dams"), QStringLiteral("firet"),
            QStringLiteral("camp"), QStringLiteral("enuco_ge"), QStringLiteral("enuhydro"), QStringLiteral("ehydro"),
            QStringLiteral("potent"), QStringLiteral("mnrdist"), QStringLiteral("wmu"), QStringLiteral("fma"),
            QStringLiteral("parks"), QStringLiteral("quarternary"), QStringLiteral("tertiary"), QStringLiteral("kel"),
            QStringLiteral("townships"), QStringLiteral("l_names"), QStringLiteral("m_river"), QStringLiteral("lakes"),
            QStringLiteral("rivers")};
#endif
}

} // namespace korvis::test

#include "basinfixture.h"

#include "sampledata/samplebasin.h"

#include "shared/layertable.h"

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
    QStringList keys;
    for (const shared::LayerRow &row : shared::updateLayerTable())
        keys << row.key;
    keys << QStringLiteral("rivers");
    return keys;
}

} // namespace korvis::test

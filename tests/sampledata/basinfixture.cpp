/*
 * Lists every data set key: the key of each update layer table row, then the detailed rivers.
 */
#include "basinfixture.h"

#include "shared/layertable.h"

namespace korvis::test {

QStringList basinLayerKeys()
{
    QStringList keys;
    for (const shared::LayerRow &row : shared::updateLayerTable())
        keys << row.key;
    keys << QStringLiteral("rivers");
    return keys;
}

} // namespace korvis::test

// Map expressions over a small data set. Check: the filter of a whole layer (with its hash lookups
// for Or chains) agrees with matching each feature one by one, and the layer's search with both.
//
// No evaluator outside the map reads this expression language, so the check is the map's two ways
// of evaluating it against each other. SQLite would be one only through a translation of the
// grammar, and its rules for Null, letter case, dates and mixed types differ from the map's: such a
// translation would be a second parser whose disagreements were its own. The wildcard target
// checks `Like`, the part of the language whose syntax is written down in full
// (platform/common/wildcard.h), against an independent reading.

#include "fuzz/fuzzcommon.h"

#include "platform/map/dataset.h"
#include "platform/map/expression.h"
#include "platform/map/featureset.h"
#include "platform/map/layer.h"

#include <QDir>

#include <shapefil.h>

using namespace korvis;

namespace {

std::shared_ptr<map::DataSet> dataSet()
{
    static const std::shared_ptr<map::DataSet> data = [] {
        const QByteArray base = QFile::encodeName(QDir(fuzz::scratchDir()).filePath(QStringLiteral("parcels")));
        SHPHandle shp = SHPCreate(base.constData(), SHPT_POINT);
        DBFHandle dbf = DBFCreate((base + ".dbf").constData());
        DBFAddField(dbf, "NAME", FTString, 20, 0);
        DBFAddField(dbf, "CODE", FTInteger, 6, 0);
        DBFAddField(dbf, "AREA", FTDouble, 12, 3);
        DBFAddNativeFieldType(dbf, "BUILT", 'D', 8, 0);
        DBFAddNativeFieldType(dbf, "ACTIVE", 'L', 1, 0);
        const char *names[] = {"Alpha", "Beta", "gamma", "Delta's", "O'Hara", "", "caf\xe9", "100"};
        for (int i = 0; i < 8; ++i) {
            double x = i * 10, y = i * 5;
            SHPObject *o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
            SHPWriteObject(shp, -1, o);
            SHPDestroyObject(o);
            DBFWriteStringAttribute(dbf, i, 0, names[i]);
            if (i % 3)
                DBFWriteIntegerAttribute(dbf, i, 1, i * 10);
            else
                DBFWriteNULLAttribute(dbf, i, 1);
            DBFWriteDoubleAttribute(dbf, i, 2, i * 100.25 - 200);
            char date[9];
            std::snprintf(date, sizeof date, "19%02d0%d1%d", 90 + i, 1 + i % 9, i % 10);
            DBFWriteAttributeDirectly(dbf, i, 3, date);
            DBFWriteLogicalAttribute(dbf, i, 4, i % 2 ? 'T' : 'F');
        }
        SHPClose(shp);
        DBFClose(dbf);
        return map::DataSet::open(QString::fromLocal8Bit(base) + QStringLiteral(".shp"));
    }();
    return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const auto set = dataSet();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<map::Expression> expression;
    try {
        expression.emplace(text, *set);
    } catch (const map::MapError &) {
        return 0;
    }
    const std::vector<int> all = set->allFeatures();
    const std::vector<int> filtered = expression->filter(*set, all);
    std::vector<int> oneByOne;
    for (int index : all) {
        if (expression->matches(*set, index))
            oneByOne.push_back(index);
    }
    if (filtered != oneByOne)
        fuzz::fail("the filter and feature-by-feature matching disagree", text);

    map::MapLayer layer;
    layer.setDataSet(set);
    try {
        const auto found = layer.SearchExpression(text);
        if (found && found->Count() != int(filtered.size()))
            fuzz::fail("the layer search and the filter disagree", text);
    } catch (const map::MapError &) {
        fuzz::fail("the layer refused an expression the parser took", text);
    }
    return 0;
}

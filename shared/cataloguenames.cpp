/*
 * Holds the fixed list of spatial-reference category captions and returns it by reference, so
 * every caller sees the same 22 strings in the same order.
 */
#include "shared/cataloguenames.h"

namespace korvis::shared {

const QStringList &referenceCategories()
{
    // A function-local static, so the list is built on the first call (thread-safe since C++11)
    // and the returned reference stays valid for the rest of the program.
    static const QStringList categories = {
        QStringLiteral("Industrial"),
        QStringLiteral("Generating Stations"),
        QStringLiteral("Cultural/Infrastructure"),
        QStringLiteral("Community"),
        QStringLiteral("Lat/Long Coordinates"),
        QStringLiteral("Lakes"),
        QStringLiteral("Rivers"),
        QStringLiteral("Geological Features"),
        QStringLiteral("Townships"),
        QStringLiteral("OBM 1:10,000"),
        QStringLiteral("NTS 1:50,000"),
        QStringLiteral("NTS 1:100,000"),
        QStringLiteral("NTS 1:250,000"),
        QStringLiteral("MNR Area"),
        QStringLiteral("MNR District"),
        QStringLiteral("Other Agency Districts"),
        QStringLiteral("Judical Districts"),
        QStringLiteral("FMU/CMU/CoMU/SFL"),
        QStringLiteral("Wildlife Management Unit"),
        QStringLiteral("Wholly within KEL"),
        QStringLiteral("Partially within KEL"),
        QStringLiteral("Larger than KEL"),
    };
    return categories;
}

} // namespace korvis::shared

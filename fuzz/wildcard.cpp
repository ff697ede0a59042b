// The map's wildcard matcher against the engine's like(): a pattern and a text (parted by a byte
// 0xFF) must match alike through korvis::WildcardPattern, the engine's matcher and SQL's LIKE.

#include "fuzz/fuzzcommon.h"

#include "platform/common/wildcard.h"
#include "platform/engine/dialectfunctions.h"

#include <QStringList>

#include <sqlite3.h>

using namespace korvis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2048)
        return 0;
    static sqlite3 *raw = fuzz::openRaw(QStringLiteral(":memory:"));
    const std::vector<QByteArray> parts = fuzz::splitInput(data, size, 2);
    const QString pattern = QString::fromUtf8(parts[0]);
    const QString text = QString::fromUtf8(parts[1]);

    const WildcardPattern compiled(pattern);
    const bool map = compiled.isValid() && compiled.matches(text);
    const bool engineMatch = engine::dialectLikeMatch(text, pattern);
    if (map != engineMatch)

        fuzz::fail("the map and the engine match differently", pattern + QStringLiteral(" / ") + text);

    bool ok = false;
    const QStringList rows = fuzz::rowsOf(raw, QStringLiteral("SELECT ?1 LIKE ?2"), {text, pattern}, &ok);
    if (ok && rows.size() == 1 && rows[0] != QStringLiteral("1:%1").arg(map ? 1 : 0))
        fuzz::fail("LIKE in SQL differs from the matcher", pattern + QStringLiteral(" / ") + text + u' ' + rows[0]);
    return 0;
}

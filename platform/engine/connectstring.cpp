#include "connectstring.h"

#include "engineerror.h"

#include <QStringList>

namespace korvis::engine {

ConnectString parseConnect(const QString &connect)
{
    ConnectString out;
    const QStringList parts = connect.split(QLatin1Char(';'));
    out.driver = parts.value(0).trimmed();
    for (int i = 1; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq).trimmed().compare(QLatin1String("DATABASE"), Qt::CaseInsensitive) == 0)
            out.folder = part.mid(eq + 1).trimmed();
    }
    if (out.folder.isEmpty())
        out.folder = QStringLiteral(".");
    return out;
}

QString moduleFor(const QString &driver)
{
    if (driver.startsWith(QLatin1String("dBASE"), Qt::CaseInsensitive))
        return QStringLiteral("korvis_dbase");
    if (driver.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("korvis_text");
    throw EngineError(QStringLiteral("Couldn't find installable ISAM for '%1'.").arg(driver));
}

} // namespace korvis::engine

/*
 * Parses an attached table's Connect string into its driver and its DATABASE folder, and maps a
 * driver to the module that reads its files. parseConnect scans the text left to right, one
 * ';'-separated part at a time. It throws an EngineError through refuse for any text it cannot
 * read whole, so a caller never gets a folder cut short. quoteConnectValue writes values that
 * parseConnect's quoted branch reads back unchanged.
 */
#include "connectstring.h"

#include "engineerror.h"

namespace korvis::engine {

namespace {

[[noreturn]] void refuse(const QString &connect, const QString &why)
{
    throw EngineError(QStringLiteral("The connect string '%1' cannot be read: %2.").arg(connect, why));
}

// A name must be non-empty and made only of letters, digits, blanks and underscores: "MAX ROWS"
// passes, "a-b" does not.
bool isSettingName(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (!c.isLetterOrNumber() && c != u' ' && c != u'_')
            return false;
    }
    return true;
}

} // namespace

ConnectString parseConnect(const QString &connect)
{
    ConnectString out;
    const qsizetype n = connect.size();
    // The text before the first ';' is the driver. With no ';' at all, i is -1, the whole string
    // is the driver and the loop never runs.
    qsizetype i = connect.indexOf(u';');
    out.driver = connect.left(i < 0 ? n : i).trimmed();
    bool folderGiven = false;
    while (i >= 0 && i < n) {
        ++i; // past the ";"
        const qsizetype partEnd = [&] {
            const qsizetype semicolon = connect.indexOf(u';', i);
            return semicolon < 0 ? n : semicolon;
        }();
        // The '=' is searched for from i on, so one found beyond partEnd belongs to a later part:
        // while reading "a" in "x;a;b=1", the '=' of b=1 is found, and "a" is refused as no
        // setting.
        const qsizetype eq = connect.indexOf(u'=', i);
        if (eq < 0 || eq > partEnd) {
            // Empty parts ("dBASE IV;", "a=1;;b=2") say nothing; any other text is no setting,
            // and most likely the rest of a value holding ";".
            const QString part = connect.mid(i, partEnd - i).trimmed();
            if (!part.isEmpty())
                refuse(connect, QStringLiteral("'%1' is no setting (a value holding ';' is written in double quotes)").arg(part));
            i = partEnd;
            continue;
        }
        const QString name = connect.mid(i, eq - i).trimmed();
        if (!isSettingName(name))
            refuse(connect, QStringLiteral("'%1' is no setting's name").arg(name));
        qsizetype k = eq + 1;
        while (k < n && connect[k].isSpace())
            ++k;
        QString value;
        // A quoted value runs to its closing quote, past any ';' inside it, so partEnd is not used
        // here: "a;""b""" in quotes yields a;"b".
        if (k < n && connect[k] == u'"') {
            ++k;
            for (;;) {
                if (k >= n)
                    refuse(connect, QStringLiteral("the quote that begins the value of %1 is never closed").arg(name));
                if (connect[k] == u'"') {
                    if (k + 1 < n && connect[k + 1] == u'"') {
                        value += u'"';
                        k += 2;
                        continue;
                    }
                    ++k;
                    break;
                }
                value += connect[k++];
            }
            while (k < n && connect[k].isSpace())
                ++k;
            // Only blanks may follow the closing quote before the next ';' or the end. i is then
            // left on that ';' (or at n), and the loop's ++i steps past it.
            if (k < n && connect[k] != u';')
                refuse(connect, QStringLiteral("text follows the quoted value of %1").arg(name));
            i = k < n ? k : n;
        } else {
            value = connect.mid(k, partEnd - k).trimmed();
            i = partEnd;
        }
        // Settings other than DATABASE are checked for their form, but their values are dropped.
        if (name.compare(QLatin1String("DATABASE"), Qt::CaseInsensitive) == 0) {
            if (folderGiven)
                refuse(connect, QStringLiteral("DATABASE is given twice"));
            folderGiven = true;
            out.folder = value;
        }
    }
    // A DATABASE that is missing and one given as empty both become ".".
    if (out.folder.isEmpty())
        out.folder = QStringLiteral(".");
    return out;
}

QString quoteConnectValue(const QString &value)
{
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Any driver that begins with dBASE, such as "dBASE IV", goes to the dBASE module; only the exact
// word Text, in any case, goes to the text module.
QString moduleFor(const QString &driver)
{
    if (driver.startsWith(QLatin1String("dBASE"), Qt::CaseInsensitive))
        return QStringLiteral("korvis_dbase");
    if (driver.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("korvis_text");
    throw EngineError(QStringLiteral("Couldn't find installable ISAM for '%1'.").arg(driver));
}

} // namespace korvis::engine

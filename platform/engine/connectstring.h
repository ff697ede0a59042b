#pragma once

#include <QString>

namespace korvis::engine {

/**
 * An attached table's Connect string: the driver, then settings `NAME=value` after it, each after
 * a ";" ("dBASE IV;DATABASE=.", "Text;DATABASE=/home/ann/lists"). A value written in double
 * quotes is taken exactly as it stands between them, a doubled quote standing for one, so it may
 * hold ";", quotes and blanks at either end (quoteConnectValue writes one so); a value without
 * quotes runs to the next ";" and is trimmed.
 */
struct ConnectString
{
    QString driver;
    QString folder; // the DATABASE setting; "." when there is none
};

/// Reads a Connect string. One that cannot be read whole (a quote never closed, text after a
/// closing quote, a part that is no `NAME=value`, the folder given twice) is refused with an
/// EngineError naming it, rather than cut where a value seems to end.
ConnectString parseConnect(const QString &connect);

/// A value as a Connect string holds it whatever its characters: in double quotes, each quote
/// inside doubled. "/tmp/a;b" becomes "\"/tmp/a;b\"".
QString quoteConnectValue(const QString &value);

/// The attached-table module (attachedtables.h) that reads the driver's files; an EngineError for
/// a driver the engine has none for.
QString moduleFor(const QString &driver);

} // namespace korvis::engine

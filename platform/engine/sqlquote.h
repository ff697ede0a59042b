#pragma once

#include <QString>
#include <QStringView>

namespace korvis::engine {

/// The one way to put a text value into SQL text: wrapped in single quotes, each quote doubled.
/// "O'Brien" becomes 'O''Brien'.
QString quoteSqlText(QStringView value);

/// A name as an SQLite identifier in double quotes, each double quote doubled.
QString quoteSqlIdentifier(QStringView name);

/// A table name that may name its schema: schema.table written as "schema"."table".
QString quoteQualified(const QString &name);

} // namespace korvis::engine

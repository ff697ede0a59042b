#pragma once

// Running the query builder's criteria on the catalogue or on a map layer.

#include <QString>

namespace korvis::viewer {

class frmQuery;

/**
 * Cuts the next token off the front of \a text at the first \a delimiter and returns it without
 * its surrounding blanks; a double-quoted run stays whole even when it holds the delimiter and
 * loses its outer double quotes. Two delimiters in a row give an empty token.
 */
QString NextToken(QString &text, const QString &delimiter);

/**
 * The WHERE clause of the criteria lines (CR LF separated, each after the first beginning with its
 * connector): every "And " opens a new parenthesised group, "Or " stays in the group before it.
 * A single-quoted value is one opaque piece: it reaches the clause exactly as written (blanks,
 * double quotes and '' included), and no word inside it is taken for a connector.
 */
QString buildWhereClause(const QString &criteria);

/**
 * The "Run" of the query builder: selects the catalogue records or layer features that match the
 * criteria in the chosen mode (new, add, narrow), unloads the builder, reports the count and shows
 * the result in the single-record browser or the layer's viewer. A clause the engine or the map
 * refuses is reported and changes nothing; the builder then stays open.
 */
void runQuery(frmQuery &form);

} // namespace korvis::viewer

/*
 * Joins an entry name and category number into an upper-case reference link.
 */
#include "update/workspace/categories.h"

namespace korvis::update {

QString referenceLink(const QString &entryName, int categoryNumber)
{
    return (entryName + QLatin1Char('_') + QString::number(categoryNumber)).toUpper();
}

} // namespace korvis::update

#pragma once

// What the source files of DataSet share (dataset.cpp, datasetopen.cpp, datasetsearch.cpp,
// datasetedit.cpp): a few helpers for values and messages. Not part of the public interface.

#include "dataset.h"

#include <QString>
#include <QVariant>

namespace korvis::map {

namespace detail {

/// The file name of a path, for messages.
QString fileName(const QString &path);
/// A number in the C locale, as a field's text shows it.
QString numberText(double value);
/// A Long field's number: an int when it fits one (the usual Long), else a 64-bit integer; a
/// number that is no whole one stays a double.
QVariant longValue(double number);

} // namespace detail

} // namespace korvis::map

#pragma once

#include <QString>

namespace korvis::bench {

/// Copies a basin that scripts/bench wrote, its files and folders, into \a to; false when \a from
/// holds no file or a copy fails.
bool copyWrittenBasin(const QString &from, const QString &to);

} // namespace korvis::bench

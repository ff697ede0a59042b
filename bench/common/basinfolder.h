#pragma once

#include <QString>

namespace korvis::bench {

/// Copies a basin that scripts/bench wrote, its files and folders, into \a to; false when \a from
/// holds no file or a copy fails.
bool copyWrittenBasin(const QString &from, const QString &to);

/// Puts a basin of \a scale into \a to: the one scripts/bench wrote under KORVIS_BENCH_BASINS when
/// there is one, else one written here, without pictures. True when it was written here.
bool provideBasin(const QString &to, int scale);

} // namespace korvis::bench

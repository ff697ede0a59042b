#pragma once

#include <QString>

namespace korvis::test {

/// The small sample basin (or one of its variants, see sampledata::sampleVariants), without its
/// pictures, in a folder of this test binary's own and from then on only read: a test that changes
/// files works in a copy (copySampleBasinHere). Under ctest it is copied from the basins the run
/// wrote once (korvis_testbasins); a binary run on its own writes it. Throws what the writer or
/// the copy throws; a basin that failed is tried again on the next call.
const QString &sampleBasinFolder(const QString &variant = QString());

/// Copies the sample basin (or a variant) into the current directory, a test's ScopedTestDir.
void copySampleBasinHere(const QString &variant = QString());

} // namespace korvis::test

#pragma once

#include <QString>

namespace korvis::test {

/// The small sample basin (or one of its variants, see sampledata::sampleVariants), written without
/// its pictures once per test binary into a folder of its own and from then on only read: a test
/// that changes files works in a copy (copySampleBasinHere). Throws what the writer throws; a basin
/// that failed to be written is tried again on the next call.
const QString &sampleBasinFolder(const QString &variant = QString());

/// Copies the sample basin (or a variant) into the current directory, a test's ScopedTestDir.
void copySampleBasinHere(const QString &variant = QString());

} // namespace korvis::test
